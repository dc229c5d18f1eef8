#pragma once
// A one-line edit box that leaves its text unselected when it gets the focus (a Tab into it
// would otherwise select everything, and the next key would replace the folder name).

#include <QFocusEvent>
#include <QLineEdit>

namespace talvo {

class Keep_Selection_Line_Edit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        deselect();
    }
};

} // namespace talvo
