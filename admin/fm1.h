#pragma once
// A plain form holding one push button, with no behaviour.
#include <QWidget>

namespace Ui { class fm1; }

class fm1 : public QWidget {
    Q_OBJECT
public:
    explicit fm1(QWidget *parent = nullptr);
    ~fm1() override;

private:
    Ui::fm1 *ui;
};
