/*
 * Builds a frameless window that holds the shared title bar above a single OK button; pressing OK
 * closes the dialog as accepted.
 */
#include "ui/main/aboutdialog.h"
#include "core/logging.h"

#include "ui/common/drawwidget.h"
#include "ui/common/titlebarwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
{
    titleBarWidget = new TitleBarWidget(this);
    titleBarWidget->SetText("Add Device");
    titleBarWidget->GetImage()->SetImageByResourcePrefix(":images/sized", "gear2-white", QIcon::Normal, QIcon::Off);
    label = new QLabel(this);
    label->hide();

    buttonOk = new QPushButton("OK", this);
    buttonOk->setFlat(true);
    buttonOk->setFixedSize(160, 40);
    // A 20px radius on a 40px-high button rounds its ends fully.
    buttonOk->setStyleSheet("QPushButton { border-radius: 20px; }QPushButton { font-size: 18px; }");
    connect(buttonOk, &QPushButton::clicked, this, &AboutDialog::slot_ok);

    auto* row = new QHBoxLayout;
    row->addWidget(buttonOk);
    auto* layout = new QVBoxLayout;
    layout->addWidget(titleBarWidget);
    layout->addLayout(row);
    setLayout(layout);
}

void AboutDialog::slot_ok()
{
    qCDebug(lcUi) << "void AboutDialog::slot_ok()";
    // Ends exec() with QDialog::Accepted.
    done(QDialog::Accepted);
}
