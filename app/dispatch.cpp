/*
 * Holds three tables that map a menu action, a home-panel button or another caller's text to a
 * factory for the window it opens, and opens that window. find_entry picks an entry by exact text.
 * open_entry runs its factory under a busy cursor, a sql::FailureWatch and a HoldBackAfterFailure
 * answerer. Once any statement fails while the window is built, further message boxes from it are
 * answered unseen. A window that met a failure is deleted and the user gets one message instead;
 * otherwise the window is set to delete itself on close and is shown fitted.
 */
#include "app/dispatch.h"

#include "common/busy.h"
#include "app/placement.h"
#include "process/dialogs.h"
#include "sql/sql.h"
#include "admin/add_db.h"
#include "admin/baseset.h"
#include "admin/company.h"
#include "admin/fm1.h"
#include "admin/mohu.h"
#include "admin/power_edit.h"
#include "admin/pwd_update.h"
#include "admin/rizhi.h"
#include "admin/user_edit.h"
#include "ledger/commision.h"
#include "ledger/invoice.h"
#include "ledger/ledger_rules.h"
#include "ledger/payment.h"
#include "ledger/payment_info.h"
#include "ledger/receivable.h"
#include "ledger/receivable_info.h"
#include "masterdata/category.h"
#include "masterdata/customer.h"
#include "masterdata/employee.h"
#include "masterdata/customer_price.h"
#include "masterdata/goods.h"
#include "masterdata/purchar_price.h"
#include "masterdata/supplier.h"
#include "purchasing/erp.h"
#include "purchasing/inventory.h"
#include "purchasing/profit.h"
#include "purchasing/purchar.h"
#include "purchasing/purchar_info.h"
#include "purchasing/purchar_ispay.h"
#include "purchasing/purchar_linshi.h"
#include "sales/sell.h"
#include "sales/sell_ispay.h"
#include "sales/sell_linshi.h"
#include "sales/sell_teshu.h"
#include "sales/sell_title.h"
#include "sales/sell_total.h"

#include <QMessageBox>
#include <QWidget>

#include <memory>

namespace {

template <class W>
QWidget *make(QWidget *parent)
{
    // Used by every plain entry, so W must be constructible from the parent alone. The window's
    // constructor fills its lists, which is why open_entry watches this call.
    return new W(parent);
}

// A form made as a plain widget, standing as a window of its own beside its owner.
template <class W>
QWidget *makeWindow(QWidget *parent)
{
    QWidget *w = new W(parent);
    // With Qt::Window the widget gets a frame of its own while parent stays its Qt parent, so it
    // is still deleted with the parent if it was not closed first.
    w->setWindowFlag(Qt::Window);
    return w;
}

// A ledger window of the kind word at `position` (货款, 投标, 履约, 往来).
template <class W, int position>
QWidget *makeOfKind(QWidget *parent)
{
    // The tables use positions 0 to 3. For example, makeOfKind<payment, 2> constructs payment with
    // the parent and the word at index 2, the third.
    return new W(parent, ledger::kind_words().value(position));
}

// While a window is made: a message box it shows once one of its statements
// has failed is held back, for that window will not be opened and the
// opener says why in one message. Every other box and dialog goes on to
// whoever answers them (the user, or a test's answerer).
class HoldBackAfterFailure : public dlg::Answerer {
public:
    // Installs itself as the dialog answerer for its lifetime and remembers the one it replaced,
    // which the destructor puts back. Instances must therefore end in the reverse order they
    // began, as the scoped use in open_entry ensures.
    explicit HoldBackAfterFailure(const sql::FailureWatch &watch) : m_watch(watch), m_next(dlg::answerer())
    {
        dlg::set_answerer(this);
    }
    ~HoldBackAfterFailure() override { dlg::set_answerer(m_next); }
    // (What it holds back is never shown: the action goes on, its 取消 unsaid.)
    bool answers() const override { return false; }
    HoldBackAfterFailure(const HoldBackAfterFailure &) = delete;
    HoldBackAfterFailure &operator=(const HoldBackAfterFailure &) = delete;

    QMessageBox::StandardButton message(QWidget *parent, dlg::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        // Before the first failure every box passes through. After it, the box is never shown and
        // the caller gets the button unread() picks.
        if (m_watch.failed())
            return unread(buttons, defaultButton);
        // Reinstalls the next answerer for this call, so the dlg function below reaches that
        // answerer instead of coming back into this object.
        const PassOn pass(this);
        switch (icon) {
        case dlg::Icon::Information: return dlg::information(parent, title, text, buttons);
        case dlg::Icon::Warning: return dlg::warning(parent, title, text, buttons, defaultButton);
        case dlg::Icon::Critical: return dlg::critical(parent, title, text, buttons);
        case dlg::Icon::Question: break;
        }
        return dlg::question(parent, title, text, buttons, defaultButton);
    }
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        // File, preview, desktop and progress dialogs are never held back, even after a failure;
        // each is only handed on to the next answerer.
        const PassOn pass(this);
        return dlg::save_file_name(parent, caption, dir, filter);
    }
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override
    {
        const PassOn pass(this);
        return dlg::open_file_name(parent, caption, dir, filter);
    }
    void printPreview(QWidget *parent, QPrinter *printer, const std::function<void(QPrinter *)> &paint) override
    {
        // A window being made previews nothing. Should one, the preview
        // shows, but its print button prints nothing: the answerer is not
        // told how its caller prints.
        const PassOn pass(this);
        dlg::print_preview(parent, printer, paint, [](QPrinter *) { return false; });
    }
    bool openWithDesktop(const QString &path) override
    {
        const PassOn pass(this);
        return dlg::open_with_desktop(path);
    }
    std::unique_ptr<dlg::Progress> progress(QWidget *parent, const QString &title, const QString &label,
                                            int total) override
    {
        const PassOn pass(this);
        return dlg::progress(parent, title, label, total);
    }

private:
    // What a box closed unread answers: its cancel, else its no, else its
    // default, else its OK.
    static QMessageBox::StandardButton unread(QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
    {
        // Cancel is tried before No: Yes|No|Cancel answers Cancel, and Yes|No answers No. The
        // caller thus takes its not-going-ahead branch wherever the box offers one.
        for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No})
            if (buttons & b)
                return b;
        if (defaultButton != QMessageBox::NoButton)
            return defaultButton;
        // Reached only without Cancel, No or a default. Ok alone answers Ok, and a box without OK
        // answers NoButton.
        return (buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
    }
    // Hands the dialogs back to the next answerer for one call.
    class PassOn {
    public:
        // Takes this holder out of the chain on construction and puts it back on destruction,
        // covering exactly one forwarded call.
        explicit PassOn(HoldBackAfterFailure *self) : m_self(self) { dlg::set_answerer(self->m_next); }
        ~PassOn() { dlg::set_answerer(m_self); }
        PassOn(const PassOn &) = delete;
        PassOn &operator=(const PassOn &) = delete;

    private:
        HoldBackAfterFailure *m_self;
    };

    // Refers to open_entry's watch, which is declared before the holder and so outlives it.
    const sql::FailureWatch &m_watch;
    dlg::Answerer *m_next;
};

} // namespace

// Built once on first call and never changed, so the pointers find_entry returns into it stay
// valid. The 帮助文档 entry has no factory, so open_entry makes nothing for it.
const QVector<DispatchEntry> &menu_entries()
{
    static const QVector<DispatchEntry> entries = {
        {QStringLiteral("客户档案"), QStringLiteral("customer"), ShowMode::Maximised, &make<customer>},
        {QStringLiteral("供应商档案"), QStringLiteral("supplier"), ShowMode::Maximised, &make<supplier>},
        {QStringLiteral("修改密码"), QStringLiteral("pwd_update"), ShowMode::Normal, &make<pwd_update>},
        {QStringLiteral("用户管理"), QStringLiteral("user_edit"), ShowMode::Normal, &make<user_edit>},
        {QStringLiteral("商品资料"), QStringLiteral("goods"), ShowMode::Maximised, &make<goods>},
        {QStringLiteral("采购录入|查询|打印"), QStringLiteral("purchar"), ShowMode::Maximised, &make<purchar>},
        {QStringLiteral("送货录入|查询|打印"), QStringLiteral("sell"), ShowMode::Maximised, &make<sell>},
        {QStringLiteral("盈亏录入|查询"), QStringLiteral("inventory"), ShowMode::Maximised, &make<inventory>},
        {QStringLiteral("商品统计"), QStringLiteral("erp"), ShowMode::Maximised, &make<erp>},
        {QStringLiteral("毛利统计"), QStringLiteral("profit"), ShowMode::Maximised, &make<profit>},
        {QStringLiteral("采购明细"), QStringLiteral("purchar_info"), ShowMode::Maximised, &make<purchar_info>},
        {QStringLiteral("操作日志"), QStringLiteral("rizhi"), ShowMode::Maximised, &make<rizhi>},
        {QStringLiteral("帮助文档"), QString(), ShowMode::Help, nullptr},
        {QStringLiteral("注册账套"), QStringLiteral("add_db"), ShowMode::Normal, &make<add_db>},
        {QStringLiteral("客户报价"), QStringLiteral("customer_price"), ShowMode::Maximised, &make<customer_price>},
        {QStringLiteral("供应商报价"), QStringLiteral("purchar_price"), ShowMode::Maximised, &make<purchar_price>},
        {QStringLiteral("应收账款"), QStringLiteral("sell_ispay"), ShowMode::Maximised, &make<sell_ispay>},
        {QStringLiteral("应付账款"), QStringLiteral("purchar_ispay"), ShowMode::Maximised, &make<purchar_ispay>},
        {QStringLiteral("临时送货单"), QStringLiteral("sell_linshi"), ShowMode::Maximised, &make<sell_linshi>},
        {QStringLiteral("系统设置"), QStringLiteral("baseset"), ShowMode::Normal, &make<baseset>},
        {QStringLiteral("送货单标题"), QStringLiteral("sell_title"), ShowMode::Maximised, &make<sell_title>},
        {QStringLiteral("订单统计"), QStringLiteral("sell_total"), ShowMode::Maximised, &make<sell_total>},
        {QStringLiteral("送货单抬头"), QStringLiteral("company"), ShowMode::Maximised, &make<company>},
        {QStringLiteral("临时采购单"), QStringLiteral("purchar_linshi"), ShowMode::Maximised, &make<purchar_linshi>},
        {QStringLiteral("加急送货单"), QStringLiteral("sell_teshu"), ShowMode::Maximised, &make<sell_teshu>},
    };
    return entries;
}

// Repeats windows from the menu table under the panel's own button texts, for example 供应商 and
// 商品明细; the factories are the same.
const QVector<DispatchEntry> &panel_entries()
{
    static const QVector<DispatchEntry> entries = {
        {QStringLiteral("客户档案"), QStringLiteral("customer"), ShowMode::Maximised, &make<customer>},
        {QStringLiteral("供应商"), QStringLiteral("supplier"), ShowMode::Maximised, &make<supplier>},
        {QStringLiteral("用户管理"), QStringLiteral("user_edit"), ShowMode::Normal, &make<user_edit>},
        {QStringLiteral("商品明细"), QStringLiteral("goods"), ShowMode::Maximised, &make<goods>},
        {QStringLiteral("商品统计"), QStringLiteral("erp"), ShowMode::Maximised, &make<erp>},
        {QStringLiteral("盈亏登记"), QStringLiteral("inventory"), ShowMode::Maximised, &make<inventory>},
        {QStringLiteral("采购单据"), QStringLiteral("purchar"), ShowMode::Maximised, &make<purchar>},
        {QStringLiteral("送货单据"), QStringLiteral("sell"), ShowMode::Maximised, &make<sell>},
        {QStringLiteral("毛利统计"), QStringLiteral("profit"), ShowMode::Maximised, &make<profit>},
        {QStringLiteral("采购明细"), QStringLiteral("purchar_info"), ShowMode::Maximised, &make<purchar_info>},
    };
    return entries;
}

const QVector<DispatchEntry> &other_entries()
{
    // receivable and payment each appear four times with the same windowClass. Only the text and
    // the kind position tell the entries apart, so lookups must go by text.
    static const QVector<DispatchEntry> entries = {
        {QStringLiteral("应收款管理"), QStringLiteral("receivable"), ShowMode::Maximised, &makeOfKind<receivable, 0>},
        {QStringLiteral("应收（投标）管理"), QStringLiteral("receivable"), ShowMode::Maximised, &makeOfKind<receivable, 1>},
        {QStringLiteral("应收（履约）管理"), QStringLiteral("receivable"), ShowMode::Maximised, &makeOfKind<receivable, 2>},
        {QStringLiteral("应收（往来）管理"), QStringLiteral("receivable"), ShowMode::Maximised, &makeOfKind<receivable, 3>},
        {QStringLiteral("应付款管理"), QStringLiteral("payment"), ShowMode::Maximised, &makeOfKind<payment, 0>},
        {QStringLiteral("应付（投标）管理"), QStringLiteral("payment"), ShowMode::Maximised, &makeOfKind<payment, 1>},
        {QStringLiteral("应付（履约）管理"), QStringLiteral("payment"), ShowMode::Maximised, &makeOfKind<payment, 2>},
        {QStringLiteral("应付（往来）管理"), QStringLiteral("payment"), ShowMode::Maximised, &makeOfKind<payment, 3>},
        {QStringLiteral("发票管理"), QStringLiteral("invoice"), ShowMode::Maximised, &make<invoice>},
        {QStringLiteral("应收款跟踪"), QStringLiteral("receivable_info"), ShowMode::Maximised, &make<receivable_info>},
        {QStringLiteral("应付款跟踪"), QStringLiteral("payment_info"), ShowMode::Maximised, &make<payment_info>},
        {QStringLiteral("业务员提成明细"), QStringLiteral("commision"), ShowMode::Maximised, &make<commision>},
        {QStringLiteral("权限设置"), QStringLiteral("power_edit"), ShowMode::Normal, &make<power_edit>},
        {QStringLiteral("员工管理"), QStringLiteral("employee"), ShowMode::Normal, &make<employee>},
        {QStringLiteral("资金分类"), QStringLiteral("category_cash"), ShowMode::Normal, &make<category_cash>},
        {QStringLiteral("供应商分类"), QStringLiteral("category_supplier"), ShowMode::Normal, &make<category_supplier>},
        {QStringLiteral("客户分类"), QStringLiteral("category_customer"), ShowMode::Normal, &make<category_customer>},
        {QStringLiteral("mohu"), QStringLiteral("mohu"), ShowMode::Normal, &make<mohu>},
        {QStringLiteral("fm1"), QStringLiteral("fm1"), ShowMode::Normal, &makeWindow<fm1>},
    };
    return entries;
}

const DispatchEntry *find_entry(const QVector<DispatchEntry> &entries, const QString &text)
{
    // Linear, exact and case-sensitive: the first entry in table order wins, and an empty or
    // unknown text gives nullptr.
    for (const DispatchEntry &e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

QWidget *open_entry(const DispatchEntry &entry, QWidget *parent)
{
    // No factory, as for the help entry, means no window and no message.
    if (!entry.factory)
        return nullptr;
    QWidget *w;
    QString failure;
    // Set only on the failure path, from the kind of the first failed statement.
    bool stopped = false;
    {
        // A window fills its lists when it is made: thousands of goods, say.
        BusyCursor busy;
        // Declared outside the holder's block so it still exists for the check after the holder is
        // gone.
        const sql::FailureWatch watch;
        {
            // Its block ends before any message below. The failure warnings therefore reach the
            // user instead of being held back by an answerer whose watch has failed.
            const HoldBackAfterFailure heldBack(watch);
            w = entry.factory(parent);
        }
        if (watch.failed()) {
            // A list it could not read (a server that cannot be reached, say),
            // or an operation-log row it could not write: not shown half-made.
            // The reason is the first statement's that failed: the others
            // failed after it, often for it.
            failure = watch.firstError();
            // Only a first failure of kind Cancelled counts as the clerk stopping it. Any other
            // first failure gives the error warning, even if a cancellation came later.
            stopped = watch.firstKind() == sql::ErrorKind::Cancelled;
            // Deleting the child also detaches it from parent, so nothing of the half-made window
            // stays with its owner.
            delete w;
            w = nullptr;
        }
    }
    if (!w && stopped) {
        // (The clerk stopped it: said calmly, as any 取消.)
        dlg::information(parent, QStringLiteral("操作提示"),
                         QStringLiteral("已按您的要求停止：窗口“%1”没有打开。").arg(entry.text));
        return nullptr;
    }
    if (!w) {
        dlg::warning(parent, QStringLiteral("错误提示"),
                     QStringLiteral("无法打开窗口“%1”：%2").arg(entry.text, sql::without_kept(failure)));
        return nullptr;
    }
    // From here the window owns its lifetime and is freed when closed, so a caller must not use
    // the returned pointer after that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Normal entries pass false. A Help entry never gets here, since it has no factory.
    show_fitted(w, entry.mode == ShowMode::Maximised);
    return w;
}
