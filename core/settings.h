#pragma once
#include <QString>
// The company's settings row (table set_other) and the process-wide values it fills.

// Loads g_day_add, g_price_add, g_order_set and g_fast_set from the first row
// of set_other. Without a row the four values keep what they hold; when the
// row cannot be read they keep it too, and false says so (`error` says why).
bool load_settings(QString *error = nullptr);

// The status-bar message of set_other (empty without a row); false when it
// cannot be read (`error` says why).
bool settings_message(QString *message, QString *error);
