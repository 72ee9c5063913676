// The updater window; see main_frm.h.
#include "ui/main_frm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>

#include "display/window_placement.h"
#include "ui/application.h"
#include "ui/message_box.h"
#include "update/build_config.h"

namespace ui {

TUpdaterMainFrm* UpdaterMainFrm = nullptr;

namespace {

QFont Tahoma(int pixel_size, bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

TLabel* MakeLabel(TPanel* panel, int left, int top, const char* text, const QColor* colour) {
  auto* label = new TLabel(panel);
  label->setFont(Tahoma(19, true));
  if (colour != nullptr) SetTextColour(label, QPalette::WindowText, *colour);
  label->move(left + TPanel::kClientEdge, top + TPanel::kClientEdge);
  label->SetCaption(QString::fromUtf8(text));
  return label;
}

}  // namespace

TUpdaterMainFrm::TUpdaterMainFrm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  UpdaterMainFrm = this;
  setWindowTitle(QString::fromUtf8("Zarvo自动升级"));
  setWindowIcon(QIcon(QStringLiteral(":/updater/icon.png")));
  setFixedSize(kWidth, kHeight);
  setFont(Tahoma(11, false));
  SetTextColour(this, QPalette::Window, Qt::white);
  setAutoFillBackground(true);

  CreateProgressPanel();

  NetHTTPClient1 = std::make_unique<update::TNetHTTPClient>();
  NetHTTPClient1->OnReceiveData = [this](const void* sender, std::int64_t length, std::int64_t count,
                                         bool& abort) {
    NetHTTPClient1ReceiveData(sender, length, count, abort);
  };
  // Keeps the window painted and answering while the probe runs and while a block is awaited.
  NetHTTPClient1->OnIdle = [] { QCoreApplication::processEvents(); };

  Timer1 = new QTimer(this);
  Timer1->setInterval(kStartDelayMs);
  connect(Timer1, &QTimer::timeout, this, &TUpdaterMainFrm::Timer1Timer);

  CreateNoticePanel();
  steps_ = update::RealUpdateSteps(*NetHTTPClient1);
}

TUpdaterMainFrm::~TUpdaterMainFrm() {
  if (UpdaterMainFrm == this) UpdaterMainFrm = nullptr;
}

void TUpdaterMainFrm::CreateProgressPanel() {
  static const QColor kSilver(192, 192, 192);
  static const QColor kRed(255, 0, 0);
  Panel1 = new TPanel(this);
  Panel1->setGeometry(0, 0, kWidth, kHeight);

  ProgressBar1 = new TProgressBar(Panel1);
  Panel1->Place(ProgressBar1, 32, 160, 361, 25);
  Image1 = new TImage(Panel1);
  Panel1->Place(Image1, 16, 80, 147, 42);
  Image1->SetPicture(QImage(QStringLiteral(":/updater/logo.png")));
  Label1 = MakeLabel(Panel1, 169, 91, "正在升级......", nullptr);
  Label2 = MakeLabel(Panel1, 32, 211, "正在下载升级包", &kSilver);
  Label3 = MakeLabel(Panel1, 415, 162, display::ProgressDisplay::kInitialText, &kRed);
}

void TUpdaterMainFrm::CreateNoticePanel() {
  Panel2 = new TPanel(this);
  Panel2->setGeometry(0, 0, kWidth, kHeight);
  Panel2->setVisible(false);

  Label4 = MakeLabel(Panel2, 32, 19, "亲爱的Zarvo用户，您正在使用的是XP系统，", nullptr);
  Label5 = MakeLabel(Panel2, 32, 62, "我们已经不再支持，请复制下面网址使用360或是", nullptr);
  Label6 = MakeLabel(Panel2, 31, 99, "QQ浏览器打开进行操作：", nullptr);

  Edit1 = new TEdit(Panel2);
  Edit1->setFont(Tahoma(19, true));
  SetTextColour(Edit1, QPalette::Text, QColor(255, 0, 0));
  Edit1->setText(QString::fromUtf8(update::build::kLoginUrl));
  Edit1->setCursorPosition(0);
  Panel2->Place(Edit1, 15, 154, 459, 31);

  Button1 = new QPushButton(QString::fromUtf8("确定"), Panel2);
  // Outside a dialog this only lets Enter press the focused button; there is no default button.
  Button1->setAutoDefault(true);
  Button1->setDefault(false);
  Panel2->Place(Button1, 192, 230, 75, 25);
  connect(Button1, &QPushButton::clicked, this, &TUpdaterMainFrm::Button1Click);
  setTabOrder(Edit1, Button1);
}

void TUpdaterMainFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // restored from minimised: not a new show
  FormShow();
  if (!placed_) PlaceOnDesktop();
}

void TUpdaterMainFrm::PlaceOnDesktop() {
  placed_ = true;
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->geometry());
  const display::Point origin = display::CentredOrigin(desktop.left(), desktop.top(), desktop.width(),
                                                       desktop.height(), kWidth, kHeight);
  move(origin.x, origin.y);
}

void TUpdaterMainFrm::closeEvent(QCloseEvent* event) {
  event->ignore();
  Application().Terminate();
}

void TUpdaterMainFrm::FormShow() { Timer1->start(); }

void TUpdaterMainFrm::Timer1Timer() {
  Timer1->stop();
  AutoUpdate();
}

void TUpdaterMainFrm::Button1Click() { Application().Terminate(); }

void TUpdaterMainFrm::AutoUpdate() { update::AutoUpdate(*this, steps_); }

void TUpdaterMainFrm::NetHTTPClient1ReceiveData(const void*, std::int64_t AContentLength,
                                                std::int64_t AReadCount, bool&) {
  QCoreApplication::processEvents();
  const QString text =
      QString::fromStdString(progress_.OnReceiveData(ProgressBar1->Range(), AContentLength, AReadCount));
  ProgressBar1->Show(progress_.Busy());
  if (Label3->text() != text) Label3->SetCaption(text);
}

void TUpdaterMainFrm::ShowNotice() {
  Panel1->setVisible(false);
  Panel2->setVisible(true);
}

void TUpdaterMainFrm::SetProgressMin(std::int32_t min) { ProgressBar1->SetMin(min); }

void TUpdaterMainFrm::SetProgressMax(std::int32_t max) { ProgressBar1->SetMax(max); }

void TUpdaterMainFrm::ShowMessage(const std::string& text) {
  ui::ShowMessage(this, Application().Title(), QString::fromStdString(text));
}

void TUpdaterMainFrm::Terminate() { Application().Terminate(); }

}  // namespace ui
