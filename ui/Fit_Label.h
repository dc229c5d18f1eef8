#pragma once
// A label that draws its text at the largest font size that lets the whole text fit its box.

#include <QLabel>

namespace talvo {

class Fit_Label : public QLabel {
    Q_OBJECT
  public:
    explicit Fit_Label(QWidget* parent);

    // The pixel size the text is drawn at for the current text and box.
    int Fitting_Pixel_Size() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace talvo
