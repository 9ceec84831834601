/*
 * Shows the program's questions and notices as Qt message boxes over m_parent, titled with the
 * window title, and turns the button pressed back into an Answer.
 */
#include "ui/qt_prompt.h"

#include <QMessageBox>

#include "ui/ui_messages.h"

namespace ks {

// Ok is the fallback set of buttons, used if Buttons holds a value none of the cases name.
Answer QtPrompt::Ask(const std::string& text, Buttons buttons) {
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: b = QMessageBox::Ok; break;
    case Buttons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    }
    // Enter takes the safe answer: a confirmation of a change (Yes / No)
    // defaults to No, a three-way question to Cancel.
    const QMessageBox::StandardButton safe = buttons == Buttons::YesNo        ? QMessageBox::No
                                             : buttons == Buttons::Ok         ? QMessageBox::Ok
                                                                              : QMessageBox::Cancel;
    // Yes, No and Ok map to their own answers; Cancel, and anything else the box returns, becomes
    // Answer::Cancel.
    switch (QMessageBox::question(m_parent, msg::kWindowTitle, QString::fromStdString(text), b, safe)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
    }
}

// Notify has no icon and only an Ok button, and exec blocks until the box is closed.
void QtPrompt::Notify(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, msg::kWindowTitle, QString::fromStdString(text), QMessageBox::Ok, m_parent);
    box.exec();
}

}  // namespace ks
