#pragma once
// What screen readers see of the skinned controls: image buttons as buttons (or the network tick as
// a check box), the progress ring as a progress bar with its value, the ten tool rows as a list of
// "number name" items. Everything else uses Qt's own descriptions (labels expose their text).

#include <array>

#include <QLabel>
#include <QWidget>

namespace talvo {

// Registers the descriptions once per process; every skinned control calls it when created.
void Install_Accessibility();

// The progress ring's picture, which also knows the percent it shows.
class Progress_Ring_Label : public QLabel {
    Q_OBJECT
  public:
    explicit Progress_Ring_Label(QWidget* parent);

    void Set_Percent(int percent);
    int Percent() const { return Shown_Percent; }

  private:
    int Shown_Percent = 0;
};

// An invisible, pointer-transparent stand-in over the ten tool rows that describes them as one list.
// The rows stay the window's own labels in their own places.
class Tool_List_View : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Rows = 10;

    Tool_List_View(QWidget* parent, const std::array<QLabel*, Rows>& numbers,
                   const std::array<QLabel*, Rows>& names);

    // "number name" of row 0..9, as shown.
    QString Row_Text(int row) const;
    QLabel* Row_Label(int row) const;

  private:
    std::array<QLabel*, Rows> Numbers;
    std::array<QLabel*, Rows> Names;
};

} // namespace talvo
