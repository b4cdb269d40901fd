#pragma once
// The transfer-progress window of the COM link: shown without blocking while a file goes
// to or comes from the instrument, repainted after every block.
#include <QDialog>
#include <cstdint>

#include "device/com/TransferProgress.h"

class QLabel;
class QProgressBar;

namespace forms {

class TRuvUSB_Move : public QDialog, public device::TransferProgress {
  Q_OBJECT
 public:
  explicit TRuvUSB_Move(QWidget* parent = nullptr);

  void Begin(const std::string& caption, std::uint64_t length) override;
  void Advance(std::uint64_t moved) override;
  void End() override;

  QProgressBar* progress;
  QLabel* LabelCount;

 private:
  std::uint64_t scale_ = 1;  // bytes per gauge step when the length passes the gauge's range
};

}  // namespace forms
