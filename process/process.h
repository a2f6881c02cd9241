#pragma once
// The room process/: what the running program keeps for itself, below
// every database. Its process-wide values (this file), its clock and its
// dialogs as seams that tests stand in for (clock.h, dialogs.h), and the
// files it keeps beside itself: system.ini (system_ini.h), owner-only files
// (private_files.h) and files written whole or not at all (whole_file.h).
// It uses Qt alone: no room below it, nothing of the databases.
//
// Process-wide login, settings and print-job values. Every window reads them
// from here; tests set them directly.
#include <QSqlDatabase>
#include <QString>

// Login (set by the login dialog).
extern QString g_company_name;
extern QString g_user_name;
extern QString g_user_power;
extern QString g_db_name;
extern QSqlDatabase g_db_connection;

// Settings (table set_other; loaded by the main window, reloaded by the settings window).
extern int g_day_add;
extern double g_price_add;
extern QString g_order_set;
extern QString g_fast_set;

// Print job (set by the document windows' print slots, read by the print forms).
extern QString g_printer_name;
extern QString g_print_no;
extern QString g_print_date;
extern QString g_party_name;
extern int g_print_height_mm;
extern int g_print_rows;
extern int g_print_extent;
// The folder a PDF file was last printed into this run (empty: none yet).
extern QString g_pdf_folder;

// Ledger windows.
extern QString g_supplier_company;
extern QString g_ledger_kind;
extern bool g_customer_only;

// Puts every value above back to its start value (used at logout-free restarts and by tests).
void reset_globals();
