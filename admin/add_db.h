#pragma once
// The company registration dialog: it gathers the company's names, contact
// and first account, and shows how the registration (admin/registration) went.
#include <QMainWindow>
#include <QStringList>

namespace Ui { class add_db; }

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
    // What the last registration was typed with (its outcome may be learnt later).
    QStringList m_lastTyped;
};
