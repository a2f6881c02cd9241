/*
 * Fills the QTest data tables that LedgerDriver's shared checks read. Each function declares the
 * columns its check takes with QFETCH, then adds one row per case, so the column names and types
 * must match those fetches in checkKinds, checkSaveChecks, checkRights and checkInterest. The rows
 * built from a LedgerSide carry that ledger's word, so the receivables and the payables run the
 * same cases on their own side.
 */
#include "ledger_driver.h"

namespace fixtures {

void ledger_kind_rows(const LedgerSide &side)
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("kindItems");
    // The kind rows stored in order. A window's kind word finds its kind text by its position
    // among these rows.
    const QStringList four{"货款", "投标", "履约", "往来"};
    // 货款 gives the short title, e.g. 应收款管理; any other kind gives e.g. 应收（投标）管理.
    const auto title = [&](const QString &kind) {
        return kind == QStringLiteral("货款") ? side.word + QStringLiteral("款管理")
                                             : QStringLiteral("%1（%2）管理").arg(side.word, kind);
    };
    for (const QString &kind : four)
        QTest::newRow(qPrintable(kind)) << four << kind << title(kind) << QStringList{kind};
    // The kind text comes from the stored row at 往来's position, not from the word, so the boxes
    // show D'x.
    QTest::newRow("往来, renamed rows") << QStringList{"A", "B", "C", "D'x"} << "往来" << title("往来")
                                      << QStringList{"D'x"};
    // A word outside the four leaves the default title MainWindow and empty boxes, and checkKinds
    // expects no shown row.
    QTest::newRow("no kind word") << four << "" << "MainWindow" << QStringList{};
    QTest::newRow("another word") << four << "货" << "MainWindow" << QStringList{};
    // With fewer stored rows than the word's position, the title still follows the word, but the
    // boxes hold one empty item. checkKinds then stores a 货款 row and expects it hidden.
    QTest::newRow("too few rows: two") << QStringList{"货款", "投标"} << "往来" << title("往来") << QStringList{""};
    QTest::newRow("too few rows: three") << QStringList{"货款", "投标", "履约"} << "往来" << title("往来")
                                         << QStringList{""};
    QTest::newRow("empty table") << QStringList{} << "货款" << title("货款") << QStringList{""};
}

void ledger_save_rows()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message");
    // Row 2 is the row entered in the grid (model row 1). %1 is the text typed into its amount.
    const QString notNumber = QStringLiteral("第2行“金额”的内容“%1”不是有效的数字（不是数字），未保存！");
    QTest::newRow("same invoice twice") << "dupInvoice" << "发票号不能重复！";
    QTest::newRow("same funds twice") << "dupFunds" << "资金号不能重复！";
    // The Elsewhere cases bind the id on a row the grid does not show. Without the OtherKind
    // suffix that row lies in an earlier period; with it, the row is kind 投标.
    QTest::newRow("invoice bound by another period") << "invoiceElsewhere" << "第2行发票已绑定，请检查";
    QTest::newRow("invoice bound by another kind") << "invoiceElsewhereOtherKind" << "第2行发票已绑定，请检查";
    QTest::newRow("funds bound by another period") << "fundsElsewhere" << "第2行资金已绑定，请检查";
    QTest::newRow("funds bound by another kind") << "fundsElsewhereOtherKind" << "第2行资金已绑定，请检查";
    QTest::newRow("amount with letters") << "amount 12a" << notNumber.arg("12a");
    QTest::newRow("amount with a group separator") << "amount 1,5" << notNumber.arg("1,5");
    // The shown row is stored with an auditor, so editing its remarks is refused.
    QTest::newRow("audited row in view") << "audited" << "第1行已审核，不能修改";
}

void ledger_rights_rows(const LedgerSide &side)
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("button");
    const QString entry = side.word + QStringLiteral("录入"), audit = side.word + QStringLiteral("审核");
    const QString otherEntry = side.otherWord + QStringLiteral("录入"), otherAudit = side.otherWord + QStringLiteral("审核");
    // Each power joins rights with commas and lacks the one the button needs, even when it holds
    // the other ledger's same right.
    QTest::newRow(qPrintable(QStringLiteral("保存 needs ") + entry)) << audit + "," + otherEntry << "pushButton_3";
    QTest::newRow(qPrintable(QStringLiteral("删除 needs ") + entry)) << audit << "pushButton_6";
    QTest::newRow(qPrintable(QStringLiteral("审核 needs ") + audit)) << entry + "," + otherAudit << "pushButton_5";
    QTest::newRow(qPrintable(QStringLiteral("反审 needs ") + audit)) << entry << "pushButton_8";
    // baocun makes pressWithout trigger the window's last action instead of clicking a button.
    QTest::newRow("the context 保存 too") << audit << "baocun";
}

void ledger_interest_rows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<bool>("audited");
    QTest::addColumn<double>("interest");
    // days counts from the period's end to the funds date. The table's interest is set to 7 first,
    // and each case where nothing is worked out expects that 7 to stay.
    QTest::newRow("投标, 29 days") << "投标" << 29 << "funds" << false << 0.0;
    QTest::newRow("投标, 30 days") << "投标" << 30 << "funds" << false << 51.0;
    QTest::newRow("投标, 45 days") << "投标" << 45 << "funds" << false << 90.0;
    QTest::newRow("履约, 30 days") << "履约" << 30 << "funds" << false << 51.0;
    QTest::newRow("履约, 60 days") << "履约" << 60 << "funds" << false << 162.0;
    QTest::newRow("往来, 60 days") << "往来" << 60 << "funds" << false << 162.0;
    // Funds dated before the end give 0, as 29 days does, while 30 days gives 51.
    QTest::newRow("funds the day before the end") << "投标" << -1 << "funds" << false << 0.0;
    QTest::newRow("funds before the end") << "投标" << -5 << "funds" << false << 0.0;
    QTest::newRow("goods payments are spared") << "货款" << 45 << "funds" << false << 7.0;
    QTest::newRow("another column pressed") << "投标" << 45 << "money" << false << 7.0;
    QTest::newRow("audited") << "投标" << 45 << "funds" << true << 7.0;
}

} // namespace fixtures
