/*
 * Describes the custom-drawn controls to Qt's accessibility layer and implements the two widgets
 * that exist mainly for it. The widgets' constructors install one factory; Qt then calls it with a
 * class name and gets an interface that reads the live widget on each question, so little state is
 * held twice. The tool list is the exception: its rows are not widgets of their own, so it creates
 * an interface per row on demand, remembers the ids and deletes them itself. Progress changes
 * travel the other way, as an event sent by the ring.
 */
#include "ui/Accessibility.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include "ui/Image_Button.h"
#include "ui/Slider_Track.h"

namespace talvo {

namespace {

class Image_Button_Accessible : public QAccessibleWidget {
  public:
    explicit Image_Button_Accessible(Image_Button* button)
        : QAccessibleWidget(button, button->Is_Check_Box() ? QAccessible::CheckBox : QAccessible::Button) {}

    Image_Button* Button() const { return static_cast<Image_Button*>(widget()); }

    // Asked anew each time, because Set_Check_Box may be called after this interface was built;
    // the role given to the base constructor is fixed.
    QAccessible::Role role() const override {
        return Button()->Is_Check_Box() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (Button()->Is_Check_Box()) {
            state.checkable = true;
            state.checked = Button()->Checked();
        }
        return state;
    }

    // The press or toggle action comes first, ahead of those Qt offers for any widget, such as
    // setting the focus.
    QStringList actionNames() const override {
        return QStringList{Press_Name()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == Press_Name())
            Button()->Press();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == Press_Name())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    // The one source of the action's name: actionNames, doAction and keyBindingsForAction must
    // agree on it, or a client would be offered an action that doAction then hands to the base
    // class.
    QString Press_Name() const {
        return Button()->Is_Check_Box() ? QAccessibleActionInterface::toggleAction()
                                        : QAccessibleActionInterface::pressAction();
    }
};

class Progress_Ring_Accessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit Progress_Ring_Accessible(Progress_Ring_Label* ring)
        : QAccessibleWidget(ring, QAccessible::ProgressBar) {}

    // The result is a void pointer, so the cast to the value interface has to happen here: with
    // two base classes that part lies at another address than the object's start.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QString::number(Ring()->Percent()) + QLatin1Char('%');
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return Ring()->Percent(); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the operator
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    Progress_Ring_Label* Ring() const { return static_cast<Progress_Ring_Label*>(widget()); }
};

class Tool_Row_Accessible;

class Tool_List_Accessible : public QAccessibleWidget {
  public:
    explicit Tool_List_Accessible(Tool_List_View* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~Tool_List_Accessible() override;

    Tool_List_View* List() const { return static_cast<Tool_List_View*>(widget()); }

    int childCount() const override { return Tool_List_View::Rows; }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

  private:
    // Slot k holds the id of row k, 0 until child(k) is first asked for. Mutable because child is
    // const and fills it.
    mutable std::array<QAccessible::Id, Tool_List_View::Rows> Row_Ids{};
};

// One row: its text is the number and the name as shown.
class Tool_Row_Accessible : public QAccessibleInterface {
  public:
    Tool_Row_Accessible(Tool_List_View* list, int row) : List(list), Row(row) {}

    // List is a QPointer and turns null when the view is destroyed, so a row interface that a
    // client still holds reports itself invalid instead of pointing at a dead widget.
    bool isValid() const override { return List != nullptr; }
    // A row has no QObject behind it, which is why it is registered by id and not found through
    // the factory.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return List ? List->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(List); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? List->Row_Text(Row) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // Height and y come from the name label, x and width from the list view, so the rectangle
    // spans number and name together. List->x() is mapped through the label's parent, which is
    // right only while the view and the labels share that parent.
    QRect rect() const override {
        const QLabel* label = List->Row_Label(Row);
        const QRect area = label->geometry();
        return QRect(label->parentWidget()->mapToGlobal(QPoint(List->x(), area.y())),
                     QSize(List->width(), area.height()));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !List->isVisible();
        return state;
    }

    int Row_Index() const { return Row; }

  private:
    QPointer<Tool_List_View> List;
    int Row;
};

// Qt ties an interface's life to its QObject; the rows have none, so they would stay in Qt's cache
// if they were not deleted here. Slots still at 0 were never created.
Tool_List_Accessible::~Tool_List_Accessible() {
    for (QAccessible::Id id : Row_Ids)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

// Creates the row on first request and registers it. Later requests find the id and return the
// same interface, which indexOfChild relies on when it compares pointers.
QAccessibleInterface* Tool_List_Accessible::child(int index) const {
    if (index < 0 || index >= Tool_List_View::Rows)
        return nullptr;
    auto& id = Row_Ids[static_cast<std::size_t>(index)];
    if (id == 0)
        id = QAccessible::registerAccessibleInterface(new Tool_Row_Accessible(List(), index));
    return QAccessible::accessibleInterface(id);
}

// Looks only at rows already created: a pointer to a row that was never handed out cannot exist.
// Gives -1 for a stranger.
int Tool_List_Accessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int k = 0; k < Tool_List_View::Rows; ++k)
        if (Row_Ids[static_cast<std::size_t>(k)] != 0 &&
            QAccessible::accessibleInterface(Row_Ids[static_cast<std::size_t>(k)]) == child)
            return k;
    return -1;
}

// x and y are screen coordinates, as rect returns them. A point outside the rows gives null.
QAccessibleInterface* Tool_List_Accessible::childAt(int x, int y) const {
    for (int k = 0; k < Tool_List_View::Rows; ++k) {
        QAccessibleInterface* row = child(k);
        if (row != nullptr && row->rect().contains(x, y))
            return row;
    }
    return nullptr;
}

// Differs from Qt's plain widget description in its role alone.
class Slider_Track_Accessible : public QAccessibleWidget {
  public:
    explicit Slider_Track_Accessible(Slider_Track* track)
        : QAccessibleWidget(track, QAccessible::ScrollBar) {}
};

// Qt passes the name from the meta-object, namespace included, so the strings must match the
// qualified class names exactly; the casts below rest on that match. Null means "not ours" and
// lets Qt go on to its other factories.
QAccessibleInterface* Talvo_Accessible_Factory(const QString& class_name, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (class_name == QLatin1String("talvo::Image_Button"))
        return new Image_Button_Accessible(static_cast<Image_Button*>(object));
    if (class_name == QLatin1String("talvo::Progress_Ring_Label"))
        return new Progress_Ring_Accessible(static_cast<Progress_Ring_Label*>(object));
    if (class_name == QLatin1String("talvo::Tool_List_View"))
        return new Tool_List_Accessible(static_cast<Tool_List_View*>(object));
    if (class_name == QLatin1String("talvo::Slider_Track"))
        return new Slider_Track_Accessible(static_cast<Slider_Track*>(object));
    return nullptr;
}

} // namespace

void Install_Accessibility() {
    // The initialiser of a local static runs on the first call only, so later controls pass
    // straight through.
    static const bool installed = [] {
        QAccessible::installFactory(&Talvo_Accessible_Factory);
        return true;
    }();
    (void)installed;
}

Progress_Ring_Label::Progress_Ring_Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    Install_Accessibility();
}

// The new value is stored before the event goes out, so a client that answers by asking for
// currentValue reads it already. An unchanged percent sends nothing, and no event is built while
// no assistive client is active.
void Progress_Ring_Label::Set_Percent(int percent) {
    if (Shown_Percent == percent)
        return;
    Shown_Percent = percent;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, percent);
        QAccessible::updateAccessibility(&event);
    }
}

// Entry k of both arrays must describe the same row. The labels are not owned here, and they have
// to live as long as the rows can be asked for.
Tool_List_View::Tool_List_View(QWidget* parent, const std::array<QLabel*, Rows>& numbers,
                               const std::array<QLabel*, Rows>& names)
    : QWidget(parent), Numbers(numbers), Names(names) {
    // Only a description: it draws nothing and every pointer event goes to what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    Install_Accessibility();
}

QString Tool_List_View::Row_Text(int row) const {
    if (row < 0 || row >= Rows)
        return {};
    const auto k = static_cast<std::size_t>(row);
    return Numbers[k]->text() + QLatin1Char(' ') + Names[k]->text();
}

// A row outside the list is pulled to the nearest one (-1 gives row 0, 12 gives row 9), where
// Row_Text returns an empty text.
QLabel* Tool_List_View::Row_Label(int row) const {
    return Names[static_cast<std::size_t>(std::clamp(row, 0, Rows - 1))];
}

} // namespace talvo
