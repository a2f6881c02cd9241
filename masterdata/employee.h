#pragma once
// The employee window: codes and names of the company's staff, whose names
// customers carry as their salesman.
#include "masterdata/list_editor.h"

class employee : public list_editor {
    Q_OBJECT
public:
    explicit employee(QWidget *parent = nullptr);

    static ListEditorConfig config();
};
