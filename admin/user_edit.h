#pragma once
// User management: the accounts of table `login`; only the administrator
// (account 1) adds and removes accounts.
#include "sql/sql.h"
#include "settling/settling.h"

#include <QMainWindow>

#include <optional>

namespace small_list_form { struct Form; }

class user_edit : public QMainWindow {
    Q_OBJECT
public:
    explicit user_edit(QWidget *parent = nullptr);
    ~user_edit() override;

private slots:
    void on_pushButton_clicked();    // 添加
    void on_pushButton_2_clicked();  // 注销

private:
    // The users read into the list; false (the list as it was) when they
    // cannot be read, `error` saying why.
    bool load_list(QString *error);
    // Whether the logged-in user is the administrator; nothing when that
    // cannot be read.
    std::optional<bool> is_administrator(QString *error) const;
    // True for the administrator; anyone else, or a failed read, is told.
    bool require_administrator();

    small_list_form::Form *ui;
};

// Creates account `name` with the default password and an empty rights row.
// With `save`, a commit whose outcome cannot be learnt stays unsettled with it.
bool add_account(const QString &name, QString *error, sql::Save *save = nullptr);
// Removes the account with row id `id` and, when no other account keeps its
// name, its rights row. Account 1 is never removed.
bool delete_account(int id, QString *error, sql::Save *save = nullptr);
