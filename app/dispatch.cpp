#include "app/dispatch.h"

#include "common/busy.h"
#include "app/placement.h"
#include "core/dialogs.h"
#include "core/sqlutil.h"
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

#include <QWidget>

namespace {

template <class W>
QWidget *make(QWidget *parent)
{
    return new W(parent);
}

// A form made as a plain widget, standing as a window of its own beside its owner.
template <class W>
QWidget *makeWindow(QWidget *parent)
{
    QWidget *w = new W(parent);
    w->setWindowFlag(Qt::Window);
    return w;
}

// A ledger window of the kind word at `position` (货款, 投标, 履约, 往来).
template <class W, int position>
QWidget *makeOfKind(QWidget *parent)
{
    return new W(parent, ledger::kind_words().value(position));
}

} // namespace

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
    for (const DispatchEntry &e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

QWidget *open_entry(const DispatchEntry &entry, QWidget *parent)
{
    if (!entry.factory)
        return nullptr;
    QWidget *w;
    {
        // A window fills its lists when it is made: thousands of goods, say.
        BusyCursor busy;
        const sql::FailureWatch watch;
        w = entry.factory(parent);
        if (watch.failed()) {
            // A list it could not read (a server that cannot be reached, say),
            // or an operation-log row it could not write: not shown half-made.
            delete w;
            w = nullptr;
        }
    }
    if (!w) {
        dlg::warning(parent, QStringLiteral("错误提示"),
                     QStringLiteral("无法打开窗口“%1”：%2").arg(entry.text, sql::last_failure()));
        return nullptr;
    }
    w->setAttribute(Qt::WA_DeleteOnClose);
    show_fitted(w, entry.mode == ShowMode::Maximised);
    return w;
}
