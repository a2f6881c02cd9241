#pragma once
// Company registration: a new company database made from the template, its
// registry row, its administrator account and system.ini.
#include <QMainWindow>

namespace Ui { class add_db; }

struct CompanyRegistration {
    QString fullName;
    QString shortName;
    QString contact;
    QString tel;
    QString userName;
    QString password;
};

// Registers a company; on failure removes whatever it made and returns false
// with the reason in `error`. The fields are used as given (already trimmed).
// Failures that are the user's input come back with `inputProblem` set.
bool register_company(const CompanyRegistration &r, QString *error, bool *inputProblem = nullptr);

class add_db : public QMainWindow {
    Q_OBJECT
public:
    explicit add_db(QWidget *parent = nullptr);
    ~add_db() override;

signals:
    // Emitted after a successful registration with the company's full name.
    void registered(const QString &fullName);

private slots:
    void on_pushButton_clicked();

private:
    Ui::add_db *ui;
};
