#pragma once
// The login dialog: company list from the registry, user name and password
// checked against the company's table `login`, login values filled on success.
#include <QDialog>
#include <QMap>

namespace Ui { class login; }
class QPushButton;
class QStyle;

class login : public QDialog {
    Q_OBJECT
public:
    explicit login(QWidget *parent = nullptr);
    ~login() override;

    // Ordered map company name -> database name; lookups insert missing names.
    QMap<QString, QString> company_databases;

    // Checks the typed name and password (what OK does); true when accepted.
    bool try_login();

    // Reads the banner and the button icons (they need no font): at start
    // while the installed fonts are still being listed. A dialog made
    // without it reads them itself.
    static void prepare_images();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_lineEdit_returnPressed();
    void on_lineEdit_2_returnPressed();
    void on_comboBox_currentTextChanged(const QString &text);
    void open_registration();

private:
    void applyLook();
    static QStyle *borderedButtons();
    // Reads the company list from the registry; false (said) when it
    // cannot be read.
    bool load_companies();
    void load_last_company();
    void save_last_company();
    void fail(const QString &message);

    Ui::login *ui;
    QPushButton *m_register = nullptr;
    // The company list could not be read when last read.
    bool m_listFailed = false;
};
