#pragma once
#include <QString>
// The company's settings row (table set_other) and the process-wide values it fills.

// Loads g_day_add, g_price_add, g_order_set and g_fast_set from the first row
// of set_other, and when asked its status-bar message (empty without a row)
// in the same read. Without a row the four values keep what they hold; when
// the row cannot be read they keep it too, the message is empty, and false
// says so (`error` says why).
bool load_settings(QString *error = nullptr, QString *message = nullptr);
