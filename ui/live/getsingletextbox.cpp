/*
 * Builds a frameless question dialog from a title bar, a prompt row with a line edit, and OK and
 * Cancel buttons, colouring them from the shared style colours. The two slots end the modal run.
 * enteredText is written only in slot_ok, so it holds the line edit's text as it was when OK was
 * pressed.
 */
#include "ui/live/getsingletextbox.h"

#include "core/logging.h"
#include "core/stylesheet.h"
#include "ui/common/drawwidget.h"
#include "ui/common/titlebarwidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

GetSingleTextBox::GetSingleTextBox(QString prompt, QWidget* parent)
    : QDialog(parent)
{
    titleBar = new TitleBarWidget(this);
    titleBar->SetText("Get Info");
    titleBar->GetImage()->SetImageByResourcePrefix(":images/sized", "gear2-white", QIcon::Normal, QIcon::Off);

    // The rule applies to every QWidget under the dialog, so its children also get the white
    // background unless their own sheets override it.
    setStyleSheet("QWidget { background-color: " + YVN::StyleSheetColor("color_white") + "; }");
    // Qt::Window keeps it a separate window, and the frameless hint drops the system frame, which
    // leaves the TitleBarWidget as the only heading.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    buttonOk.setFlat(true);
    buttonOk.setFixedSize(160, 40);
    buttonOk.setText("OK");
    buttonCancel.setFlat(true);
    // The translucent background, together with the missing background rule below, makes Cancel an
    // outlined button, while OK is filled with the confirm colour.
    buttonCancel.setAttribute(Qt::WA_TranslucentBackground);
    buttonCancel.setFixedSize(160, 40);
    buttonCancel.setText("Cancel");

    // A radius of 20 is half of the 40-pixel button height, so each end of a button is a full
    // semicircle.
    const QString radiusRule = QString("QPushButton { border-radius: ") + QString::number(20) + "px; }";
    buttonOk.setStyleSheet(radiusRule + "QPushButton { background-color: " + YVN::StyleSheetColor("color_confirm")
                           + "; }" + "QPushButton { color: " + YVN::StyleSheetColor("color_white") + "; }"
                           + "QPushButton { font-size: 18px; }");
    const QString grey = YVN::StyleSheetColor("color_cancel");
    buttonCancel.setStyleSheet(radiusRule + "QPushButton { color: " + grey + "; }" + "QPushButton { font-size: 18px; }"
                               + "QPushButton { border-color: " + grey + "; }" + "QPushButton { border-width : 2px; }"
                               + "QPushButton { border-style:solid; }");

    // Each button maps to one of the two results; closing the window any other way never reaches
    // slot_ok.
    connect(&buttonCancel, &QPushButton::clicked, this, &GetSingleTextBox::slot_cancel);
    connect(&buttonOk, &QPushButton::clicked, this, &GetSingleTextBox::slot_ok);

    auto* form = new QFormLayout;
    form->addRow(&promptLabel, &lineEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&buttonOk);
    buttons->addWidget(&buttonCancel);
    auto* layout = new QVBoxLayout;
    layout->addWidget(titleBar);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setLayout(layout);

    // The prompt is a sentence of ours; a typed name never reaches a label.
    promptLabel.setTextFormat(Qt::PlainText);
    promptLabel.setText("Name:");
    lineEdit.setStyleSheet("QLineEdit { border-color: " + YVN::StyleSheetColor("color_input_border") + "; }"
                           + "QLineEdit { border-width : 1.2px; }");
    promptLabel.setText(prompt);
}

void GetSingleTextBox::slot_ok()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    // The text is captured before done() so it is already stored when the modal run returns.
    enteredText = lineEdit.text();
    // QDialog::Accepted is 1, which is the value the callers compare the run's result against.
    done(QDialog::Accepted);
}

void GetSingleTextBox::slot_cancel()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    done(QDialog::Rejected);
}
