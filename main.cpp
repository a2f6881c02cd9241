#include "app/login.h"
#include "app/startup.h"
#include "app/vemo.h"
#include "app/placement.h"
#include "process/dialogs.h"

#include <QApplication>

namespace {

// The program's run: the application, the login and the main window, all
// gone when it returns its exit status.
int run(int &argc, char *argv[])
{
    QApplication app(argc, argv);
    begin_start();
    init_application(app, &login::prepare_images);

    login dialog;
    QString error;
    if (!wait_for_registry(&error)) {
        dlg::critical(nullptr, QStringLiteral("错误提示"),
                      QStringLiteral("无法准备数据库：%1").arg(error));
        return 1;
    }
    const QString notice = start_notice();
    if (!notice.isEmpty())
        dlg::warning(nullptr, QStringLiteral("安全提示"), notice);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    vemo w;
    show_fitted(&w, true);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    end_program(run(argc, argv));
}
