#pragma once
// Named rights of the logged-in user (g_user_power: names joined by ",").
#include <QString>

class QWidget;

// True when `right` equals one of the pieces of g_user_power split at ","
// (exact and case-sensitive; pieces are not trimmed, an empty list grants nothing).
bool has_power(const QString &right);

// The check every guarded operation starts with: when the right is missing,
// shows "权限提示" / "无此权限" over `parent` and returns false.
bool require_power(QWidget *parent, const QString &right);
