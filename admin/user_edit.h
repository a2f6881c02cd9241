#pragma once
// User management: the accounts of table `login`; only the administrator
// (account 1) adds and removes accounts.
#include <QMainWindow>

namespace listform { struct Form; }

class user_edit : public QMainWindow {
    Q_OBJECT
public:
    explicit user_edit(QWidget *parent = nullptr);
    ~user_edit() override;

private slots:
    void on_pushButton_clicked();    // 添加
    void on_pushButton_2_clicked();  // 注销

private:
    void load_list();
    bool is_administrator() const;

    listform::Form *ui;
};

// Creates account `name` with the default password and an empty rights row.
bool add_account(const QString &name, QString *error);
// Removes the account with row id `id` and, when no other account keeps its
// name, its rights row. Account 1 is never removed.
bool delete_account(int id, QString *error);
