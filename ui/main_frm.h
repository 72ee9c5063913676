// The updater window: the progress panel and the notice panel, the HTTP client and the start
// timer, and the handlers that tie them to the update run.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "display/event_pace.h"
#include "display/progress_display.h"
#include "ui/controls.h"
#include "ui/panel.h"
#include "ui/progress_bar.h"
#include "update/http/http_client.h"
#include "update/run/update_run.h"

class QPushButton;

namespace ui {

class TUpdaterMainFrm : public QWidget, public update::UpdateView {
  Q_OBJECT

 public:
  TUpdaterMainFrm();
  ~TUpdaterMainFrm() override;

  // Controls and components, owned by the window, under their designed names.
  TPanel* Panel1;
  TProgressBar* ProgressBar1;
  TImage* Image1;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  std::unique_ptr<update::TNetHTTPClient> NetHTTPClient1;
  QTimer* Timer1;
  // The notice panel's, null until NoticePanel() has built them.
  TPanel* Panel2 = nullptr;
  TLabel* Label4 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label6 = nullptr;
  TEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;

  // The notice panel with its controls, built hidden the first time it is asked for: only the
  // version gate shows it, so the window's first paint does not wait for it.
  TPanel* NoticePanel();

  // Event handlers.
  void FormShow();
  void Timer1Timer();
  void Button1Click();
  void NetHTTPClient1ReceiveData(const void* Sender, std::int64_t AContentLength, std::int64_t AReadCount,
                                 bool& Abort);

  // The update run, once per start.
  void AutoUpdate();
  // How the run ended; kNotRun until it has.
  update::RunOutcome Outcome() const { return outcome_; }
  // Replaces the engine steps the run uses (tests swap in doubles).
  void SetUpdateSteps(update::UpdateSteps steps) { steps_ = std::move(steps); }

  // What the run needs of the window.
  void ShowNotice() override;
  void SetProgressMin(std::int32_t min) override;
  void SetProgressMax(std::int32_t max) override;
  void ShowMessage(const std::string& text) override;
  void Terminate() override;

 protected:
  void showEvent(QShowEvent* event) override;
  // A close request asks nothing and hides nothing: it only requests the quit.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateProgressPanel();
  void CreateNoticePanel();
  void PlaceOnDesktop();
  // Handles the window's waiting events and notes when, for the progress handler's pace.
  void ProcessEvents();
  // Throws update::EAbort once the session ends, which abandons the transfer in progress.
  void EndTransferIfSessionEnds();

  update::UpdateSteps steps_;
  display::ProgressDisplay progress_;
  display::EventPace event_pace_;
  bool placed_ = false;
  update::RunOutcome outcome_ = update::RunOutcome::kNotRun;
};

// The one updater window, while it exists.
extern TUpdaterMainFrm* UpdaterMainFrm;

}  // namespace ui
