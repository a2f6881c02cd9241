#pragma once
// The employee window: codes and names of the company's staff, whose names
// customers carry as their salesman.
#include "masterdata/list_editor.h"

class employee : public ListEditor {
    Q_OBJECT
public:
    explicit employee(QWidget *parent = nullptr);

    // The list query under the name the window gives it.
    void load_list() { loadList(); }

    static ListEditorConfig config();
};
