// The updater window; see main_frm.h.
#include "ui/main_frm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "display/window_description.h"
#include "display/window_placement.h"
#include "ui/answering_pause.h"
#include "ui/application.h"
#include "ui/colour.h"
#include "ui/drawn_image.h"
#include "ui/message_box.h"
#include "update/exceptions.h"
#include "update/platform/busy_retry.h"

namespace ui {

TUpdaterMainFrm* UpdaterMainFrm = nullptr;

namespace {

QFont MakeFont(const display::Font& described) {
  QFont font(QString::fromUtf8(described.family));
  font.setPixelSize(described.pixel_height);
  font.setBold(described.bold);
  return font;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

// Places a control as described, under its designed name.
void Place(TPanel* panel, QWidget* control, const display::ControlDescription& described) {
  control->setObjectName(QString::fromUtf8(described.name));
  const display::Bounds& b = described.bounds;
  panel->Place(control, b.left, b.top, b.width, b.height);
}

TLabel* MakeLabel(TPanel* panel, const display::ControlDescription& described) {
  auto* label = new TLabel(panel);
  label->setObjectName(QString::fromUtf8(described.name));
  label->setFont(MakeFont(described.font));
  if (described.colour) SetTextColour(label, QPalette::WindowText, ToQColor(*described.colour));
  label->move(described.bounds.left + TPanel::kClientEdge, described.bounds.top + TPanel::kClientEdge);
  label->SetCaption(QString::fromUtf8(described.text));
  return label;
}

TPanel* MakePanel(QWidget* window, const display::ControlDescription& described) {
  auto* panel = new TPanel(window);
  panel->setObjectName(QString::fromUtf8(described.name));
  const display::Bounds& b = described.bounds;
  panel->setGeometry(b.left, b.top, b.width, b.height);
  return panel;
}

}  // namespace

TUpdaterMainFrm::TUpdaterMainFrm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  UpdaterMainFrm = this;
  setWindowTitle(QString::fromUtf8(display::kUpdaterWindow.caption));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawnImage(QStringLiteral(":/updater/icon.argb")))));
  setFixedSize(display::kUpdaterWindow.width, display::kUpdaterWindow.height);
  setFont(MakeFont(display::kUpdaterWindow.font));
  SetTextColour(this, QPalette::Window, ToQColor(display::kUpdaterWindow.background));
  setAutoFillBackground(true);

  CreateProgressPanel();

  NetHTTPClient1 = std::make_unique<update::TNetHTTPClient>();
  NetHTTPClient1->OnReceiveData = [this](const void* sender, std::int64_t length, std::int64_t count,
                                         bool& abort) {
    NetHTTPClient1ReceiveData(sender, length, count, abort);
  };
  // Keeps the window painted and answering while the probe runs and while a block is awaited.
  NetHTTPClient1->OnIdle = [this] { ProcessEvents(); };

  Timer1 = new QTimer(this);
  Timer1->setInterval(display::kUpdaterWindow.start_delay_ms);
  connect(Timer1, &QTimer::timeout, this, &TUpdaterMainFrm::Timer1Timer);

  steps_ = update::RealUpdateSteps(*NetHTTPClient1);
}

TUpdaterMainFrm::~TUpdaterMainFrm() {
  if (UpdaterMainFrm == this) UpdaterMainFrm = nullptr;
}

void TUpdaterMainFrm::CreateProgressPanel() {
  Panel1 = MakePanel(this, display::kPanel1);

  ProgressBar1 = new TProgressBar(Panel1);
  Place(Panel1, ProgressBar1, display::kProgressBar1);
  Image1 = new TImage(Panel1);
  Place(Panel1, Image1, display::kImage1);
  Image1->SetPicture(DrawnImage(QStringLiteral(":/updater/logo.argb")));
  Label1 = MakeLabel(Panel1, display::kLabel1);
  Label2 = MakeLabel(Panel1, display::kLabel2);
  Label3 = MakeLabel(Panel1, display::kLabel3);
}

TPanel* TUpdaterMainFrm::NoticePanel() {
  if (Panel2 == nullptr) CreateNoticePanel();
  return Panel2;
}

void TUpdaterMainFrm::CreateNoticePanel() {
  Panel2 = MakePanel(this, display::kPanel2);
  Panel2->setVisible(false);

  Label4 = MakeLabel(Panel2, display::kLabel4);
  Label5 = MakeLabel(Panel2, display::kLabel5);
  Label6 = MakeLabel(Panel2, display::kLabel6);

  Edit1 = new TEdit(Panel2);
  Edit1->setFont(MakeFont(display::kEdit1.font));
  SetTextColour(Edit1, QPalette::Text, ToQColor(display::kEdit1.colour.value()));
  Edit1->setText(QString::fromUtf8(display::kEdit1.text));
  Edit1->setCursorPosition(0);
  Place(Panel2, Edit1, display::kEdit1);

  Button1 = new QPushButton(QString::fromUtf8(display::kButton1.text), Panel2);
  // Outside a dialog this only lets Enter press the focused button; there is no default button.
  Button1->setAutoDefault(true);
  Button1->setDefault(false);
  Place(Panel2, Button1, display::kButton1);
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
  // X11 names no screen for new windows: the primary one, as the system's own dialogs take.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const display::Point origin =
      display::PlacedOrigin({work.left(), work.top(), work.width(), work.height()}, std::nullopt,
                            display::kUpdaterWindow.width, display::kUpdaterWindow.height);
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

void TUpdaterMainFrm::AutoUpdate() {
  const update::platform::ScopedBusyPause answering(PauseAnswering);
  outcome_ = update::AutoUpdate(*this, steps_).outcome;
}

void TUpdaterMainFrm::ProcessEvents() {
  QCoreApplication::processEvents();
  event_pace_.Processed(display::EventPace::Clock::now());
  EndTransferIfSessionEnds();
}

void TUpdaterMainFrm::EndTransferIfSessionEnds() {
  // A termination request: the transfer ends here, the run ends silently and the quit already
  // requested ends the program; nothing has been written yet.
  if (Application().SessionEnding()) throw update::EAbort("Operation aborted");
}

void TUpdaterMainFrm::NetHTTPClient1ReceiveData(const void*, std::int64_t AContentLength,
                                                std::int64_t AReadCount, bool&) {
  // The toolkit offers no cheap look at its queue: input waits at most a frame.
  if (event_pace_.Due(display::EventPace::Clock::now(), false)) ProcessEvents();
  EndTransferIfSessionEnds();
  const QString text =
      QString::fromStdString(progress_.OnReceiveData(ProgressBar1->Range(), AContentLength, AReadCount));
  // The bar repaints itself at once, and only when its drawn fill moves by a chunk; the label's
  // new text is painted when the events are next processed.
  ProgressBar1->Show(progress_.Busy());
  if (Label3->text() != text) Label3->SetCaption(text);
}

void TUpdaterMainFrm::ShowNotice() {
  Panel1->setVisible(false);
  NoticePanel()->setVisible(true);
}

void TUpdaterMainFrm::SetProgressMin(std::int32_t min) { ProgressBar1->SetMin(min); }

void TUpdaterMainFrm::SetProgressMax(std::int32_t max) { ProgressBar1->SetMax(max); }

void TUpdaterMainFrm::ShowMessage(const std::string& text) {
  ui::ShowMessage(this, Application().Title(), QString::fromStdString(text));
}

void TUpdaterMainFrm::Terminate() { Application().Terminate(); }

}  // namespace ui
