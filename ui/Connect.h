#pragma once
// The connection window, the disconnected view: the controller's address (or the tick for the
// controller's own network), the machine name, Connect.

#include <array>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "ui/Image_Button.h"
#include "ui/Mouse_Label.h"
#include "ui/Shell.h"

namespace talvo {

// One address box as an octet: its decimal value's low 8 bits (007 gives 7, 300 gives 44).
// Returns false when the box holds no number.
bool Address_Box_Octet(const QString& text, uint8_t& octet);

class TfrmConnect : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Window_Width = 268;
    static constexpr int Window_Height = 435;

    explicit TfrmConnect(Shell_Context& shell);

    // The window of the view the operator was in stores its position at program end.
    void FormDestroy();

    // The network tick: picture and box visibility for the state, without saving.
    void Show_Network_Tick(bool state);

    QLabel* ImgMain_Window;
    QLabel* Img_Titlebar_Icon;
    Mouse_Label* lbl_Window_Title;
    Title_Drag_Area* lbl_Form_Titlebar_Move;
    Image_Button* Img_Minimize_Window;
    Image_Button* Img_Close_Window;
    Image_Button* Img_My_TALVO_Network_Tick;
    QLabel* lbl_Connected_To_My_TALVO;
    QLabel* Img_IP_Addr_Boxes;
    std::array<QLineEdit*, 4> Edit_IP{};
    QLineEdit*& Edit_IP0 = Edit_IP[0];
    QLineEdit*& Edit_IP1 = Edit_IP[1];
    QLineEdit*& Edit_IP2 = Edit_IP[2];
    QLineEdit*& Edit_IP3 = Edit_IP[3];
    Image_Button* Img_Button_Connect;
    QLineEdit* Edit_Machine_Name;
    QLabel* lbl_Machine_Name_Hint;
    Mouse_Label* Label2;
    Mouse_Label* lbl_VersionInfo;

    bool Network_Tick_State = false;

    // Shown when an address box is empty at Connect.
    static QString Empty_Address_Box_Message();
    // Asked at Connect when another TALVO program on this computer follows the address.
    static QString Claim_Question_Text(const QString& address, const QString& holder);

  public slots:
    void Img_My_TALVO_Network_TickClick();
    void Edit_Machine_NameChange();
    void Img_Button_ConnectClick();
    void Label2Click();
    void Img_Minimize_WindowClick();
    void Img_Close_WindowClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormShow();
    // The question with Yes and No (No the default); true for Yes.
    bool Connect_Anyway(const QString& question);

    Shell_Context& Shell;
};

} // namespace talvo
