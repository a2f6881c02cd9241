#include "app/login.h"
#include "app/startup.h"
#include "ui_login.h"

#include "admin/add_db.h"
#include "sql/opening.h"
#include "sql/dbconfig.h"
#include "process/process.h"
#include "process/dialogs.h"
#include "common/password.h"
#include "common/busy.h"
#include "app/placement.h"
#include "sql/sql.h"
#include "settling/settling.h"
#include "sql/backend.h"
#include "process/system_ini.h"
#include "db/databases.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>
#include <QProxyStyle>
#include <QPointer>
#include <QPalette>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QTextStream>

namespace {
struct LoginImages {
    bool read = false;
    QPixmap banner;
    QIcon apply;
    QIcon cancel;
};
LoginImages &images()
{
    static LoginImages i;
    return i;
}
} // namespace

// The buttons' look, "border:1px solid gray": a gray line around the button
// and nothing behind its text. (Drawn by a style of their own rather than by
// a style sheet, which would put the whole dialog through the style-sheet
// machinery at every start.)
class BorderedButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_PushButtonBevel) {
            painter->save();
            painter->setPen(QColor(QStringLiteral("gray")));  // #808080, as in a style sheet
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle *login::borderedButtons()
{
    // One for every login dialog, over the application's style, kept as long
    // as the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = new BorderedButtonStyle;
        style->setParent(qApp);
    }
    return style;
}

// The form's looks: white behind the dialog, the hint's colour, the buttons'
// border, and the company list's selected entry in blue.
void login::applyLook()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    QPalette hint = ui->label_5->palette();
    hint.setColor(QPalette::WindowText, QColor(170, 0, 127));
    ui->label_5->setPalette(hint);
    for (QPushButton *b : {ui->pushButton, ui->pushButton_2})
        b->setStyle(borderedButtons());
    // Given to the list when the combo box makes it (at its first opening).
    QPalette selected = ui->comboBox->palette();
    selected.setColor(QPalette::HighlightedText, Qt::blue);
    ui->comboBox->setPalette(selected);
}

void login::prepare_images()
{
    LoginImages &i = images();
    if (i.read)
        return;
    i.read = true;
    // Read as the PNG it is, without probing every image-format plugin.
    QImageReader banner(QStringLiteral(":/icon/bb.png"), "png");
    banner.setAutoDetectImageFormat(false);
    i.banner = QPixmap::fromImage(banner.read());
    i.apply = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    i.cancel = QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton);
    qAddPostRoutine([] { images() = LoginImages(); });  // no pixmap outlives the application
}

login::login(QWidget *parent) : QDialog(parent), ui(new Ui::login)
{
    prepare_images();
    ui->setupUi(this);
    applyLook();
    ui->label->setPixmap(images().banner);
    ui->label->setScaledContents(true);
    ui->pushButton->setIcon(images().apply);
    ui->pushButton_2->setIcon(images().cancel);
    setWindowTitle(QStringLiteral("用户登录"));

    // A fresh installation has no company yet: offer to register the first one.
    m_register = new QPushButton(QStringLiteral("注册账套"), ui->frame);
    m_register->setObjectName(QStringLiteral("registerButton"));
    m_register->setFocusPolicy(Qt::NoFocus);
    m_register->setAutoDefault(false);
    m_register->setStyle(borderedButtons());
    m_register->setMinimumSize(80, 28);
    static_cast<QBoxLayout *>(ui->frame->layout())->insertWidget(2, m_register);
    connect(m_register, &QPushButton::clicked, this, &login::open_registration);

    g_db_name = QStringLiteral("sqldb");
    // The registry may still be opening on the start's worker thread. When it
    // could not be opened the start says why; the list stays empty.
    if (wait_for_registry())
        load_companies();

    ui->lineEdit->setFocus();
    ui->lineEdit_2->setEchoMode(QLineEdit::Password);
    g_db_name = company_databases[ui->comboBox->currentText()];
    load_last_company();
}

login::~login()
{
    delete ui;
}

bool login::load_companies()
{
    ui->comboBox->blockSignals(true);
    ui->comboBox->clear();
    ui->comboBox->blockSignals(false);
    company_databases.clear();
    // The registry's connection (opened by the start, kept for the login).
    // One that cannot be opened says why, and is not read: a statement on it
    // would only wait for the server once more, or fail without a reason.
    QString error;
    open_connection(QStringLiteral("sqldb"), &error);
    const QSqlDatabase registry = QSqlDatabase::database(QStringLiteral("sqldb"), false);
    QVector<sql::Row> rows;
    if (!registry.isOpen()) {
        if (error.isEmpty())
            error = QStringLiteral("账套登记库没有打开");
    } else {
        error.clear();
        rows = sql::rows(QStringLiteral("select name,db_name from erpdb order by id"), {}, registry, &error);
    }
    m_listFailed = !error.isEmpty();
    if (m_listFailed) {
        // Not "no company yet": the list could not be read. (Said before any
        // window is open: nothing is kept in one.)
        m_register->setVisible(false);
        ui->label_5->setText(QStringLiteral("无法读取账套列表"));
        dlg::warning(this, QStringLiteral("错误提示"),
                     QStringLiteral("无法读取账套列表：%1").arg(sql::without_kept(error)));
        return false;
    }
    for (const sql::Row &r : rows) {
        const QString name = r.value(0).toString();
        ui->comboBox->addItem(name);
        company_databases[name] = r.value(1).toString();
    }
    const bool empty = ui->comboBox->count() == 0;
    m_register->setVisible(empty);
    ui->label_5->setText(empty ? QStringLiteral("尚无账套") : QString());
    return true;
}

void login::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void login::load_last_company()
{
    QFile file(QStringLiteral("system.ini"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    ui->comboBox->setCurrentText(in.readAll());
}

void login::save_last_company()
{
    // The login goes on without it: the next start only preselects no company.
    QString why;
    if (write_system_ini(ui->comboBox->currentText(), &why))
        return;
    qCInfo(lcSql, "%s", qUtf8Printable(why));
    dlg::warning(this, QStringLiteral("错误提示"),
                 why + QStringLiteral("。\n登录不受影响，只是下次启动时不会预先选好这个账套。"));
}

void login::on_comboBox_currentTextChanged(const QString &text)
{
    g_db_name = company_databases[text];
}

void login::fail(const QString &message)
{
    dlg::warning(this, QStringLiteral("错误提示"), message + db_config().support);
    remove_connection(QLatin1String(QSqlDatabase::defaultConnection));
}

bool login::try_login()
{
    const QString u = ui->lineEdit->text().trimmed();
    const QString p = ui->lineEdit_2->text().trimmed();
    if (u.isEmpty() || p.isEmpty()) {
        dlg::warning(this, QStringLiteral("输入提示"), QStringLiteral("不能有为空内容！"));
        return false;
    }
    // A list that could not be read is read again first (the folder or the
    // server may be back): there is no company to log into before it is.
    if (m_listFailed) {
        BusyCursor busy;
        if (!load_companies())
            return false;
        g_db_name = company_databases[ui->comboBox->currentText()];
        load_last_company();
    }
    enum class Outcome { NoConnection, Unreadable, NoUser, WrongPassword, NotUpgraded, Accepted } outcome;
    QString power;
    QString upgradeError, refusal, unread;
    {
        // Checking a password takes a moment by design, an upgrade longer.
        BusyCursor busy;
        sql::ErrorKind refused = sql::ErrorKind::None;
        open_connection(g_db_name, &refusal, &refused);
        QSqlDatabase db = sql::connection();
        std::optional<QVariant> stored;
        // (A file that may not be written is one the login cannot read, as
        // where its folder became read-only.)
        if (!db.isOpen() && refused == sql::ErrorKind::ReadOnly)
            unread = refusal;
        if (!db.isOpen())
            outcome = refused == sql::ErrorKind::ReadOnly ? Outcome::Unreadable : Outcome::NoConnection;
        else if (!(stored = sql::value(QStringLiteral("select password from login where name=? order by id limit 1"),
                                       {u}, &unread, db)))
            outcome = Outcome::Unreadable;
        else if (!stored->isValid())
            outcome = Outcome::NoUser;
        else if (!verify_password(stored->toString(), p))
            outcome = Outcome::WrongPassword;
        else
            outcome = Outcome::Accepted;
        // A company database of an earlier release is brought up to date
        // before anything else reads it.
        if (outcome == Outcome::Accepted
            && !databases::upgrade(db, databases::Kind::Company, g_db_name, &upgradeError))
            outcome = Outcome::NotUpgraded;
        if (outcome == Outcome::Accepted) {
            const std::optional<QVariant> rights = sql::value(
                QStringLiteral("select power from %1 where name=?").arg(Backend::userTable()), {u}, &unread, db);
            if (rights)
                power = rights->toString();
            else
                outcome = Outcome::Unreadable;
        }
    }
    // Why, between the words and whom to ask (a file names itself and what
    // to do), as the start says it: no window is open yet, none keeps anything.
    const auto why = [](const QString &cause) {
        return cause.isEmpty() ? QString() : sql::without_kept(cause) + QLatin1Char('\n');
    };
    switch (outcome) {
    case Outcome::NoConnection:
        fail(QStringLiteral("无法连接账套数据库！") + why(refusal) + QStringLiteral("有问题联系:"));
        return false;
    case Outcome::Unreadable:
        fail(QStringLiteral("无法读取账套数据库！") + why(unread) + QStringLiteral("有问题联系:"));
        return false;
    case Outcome::NoUser:
        fail(QStringLiteral("无此用户！有问题联系:"));
        return false;
    case Outcome::WrongPassword:
        fail(QStringLiteral("密码错误！有问题联系:"));
        return false;
    case Outcome::NotUpgraded:
        fail(upgradeError + QStringLiteral("\n有问题联系:"));
        return false;
    case Outcome::Accepted:
        break;
    }
    g_company_name = ui->comboBox->currentText();
    g_user_name = u;
    g_user_power = power;
    save_last_company();
    // Saves that an earlier run left with an outcome not known are settled
    // now, and the clerk told how each ended; one the server cannot tell yet
    // stays with the connection (nothing is stored before it is known).
    sql::settle_kept(sql::connection());
    sql::settle_kept(sql::connection(QStringLiteral("sqldb")));
    accept();
    return true;
}

void login::on_pushButton_clicked()
{
    try_login();
}

void login::on_pushButton_2_clicked()
{
    close();
}

void login::on_lineEdit_returnPressed()
{
    if (!ui->lineEdit->text().trimmed().isEmpty())
        ui->lineEdit_2->setFocus();
}

void login::on_lineEdit_2_returnPressed()
{
    if (!ui->lineEdit_2->text().trimmed().isEmpty())
        try_login();
    else
        ui->lineEdit->setFocus();
}

void login::open_registration()
{
    auto *w = new add_db(this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    connect(w, &add_db::registered, this, [this, w](const QString &) {
        w->close();
        remove_connection(QStringLiteral("conn2"));
        load_companies();
        g_db_name = company_databases[ui->comboBox->currentText()];
        load_last_company();
    });
    center_over(w, this);
    w->show();
}
