/*
 * Defines the process-wide values declared in process.h with their start values; reset_globals
 * must set each back to the same value, and g_customer_only is the one that starts true.
 */
#include "process/process.h"

QString g_company_name;
QString g_user_name;
QString g_user_power;
QString g_db_name;
QSqlDatabase g_db_connection;

int g_day_add = 0;
double g_price_add = 0.0;
QString g_order_set;
QString g_fast_set;

QString g_printer_name;
QString g_print_no;
QString g_print_date;
QString g_party_name;
int g_print_height_mm = 0;
int g_print_rows = 0;
int g_print_extent = 0;
QString g_pdf_folder;

QString g_supplier_company;
QString g_ledger_kind;
bool g_customer_only = true;

void reset_globals()
{
    g_company_name.clear();
    g_user_name.clear();
    g_user_power.clear();
    g_db_name.clear();
    // Only this handle is replaced by an invalid one; the named connection itself is not removed.
    g_db_connection = QSqlDatabase();
    g_day_add = 0;
    g_price_add = 0.0;
    g_order_set.clear();
    g_fast_set.clear();
    g_printer_name.clear();
    g_print_no.clear();
    g_print_date.clear();
    g_party_name.clear();
    g_print_height_mm = 0;
    g_print_rows = 0;
    g_print_extent = 0;
    g_pdf_folder.clear();
    g_supplier_company.clear();
    g_ledger_kind.clear();
    g_customer_only = true;
}
