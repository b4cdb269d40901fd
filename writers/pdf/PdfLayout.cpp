// Page layout: sections, groups on a grid of rows and columns, strings, boxed fields and
// pictures. Strings, fields and pictures of a section wait in the pending line and are
// drawn together, so a section that would pass the bottom margin moves whole to a new page.
#include <algorithm>
#include <climits>

#include "writers/pdf/PdfCreator.h"
#include "writers/pdf/PdfImage.h"

namespace pagrix {

void PDFCreator::EnsurePendingLine() {
  // Items that come before the first section start the pending line where they stand.
  if (!pending_) pending_ = std::make_unique<PendingLine>(y_);
}

void PDFCreator::SectionBegin() {
  groups_.clear();
  groups_.push_back({0, 0, 0, 0, 1, 1});
  rowRight_ = kLeftMargin;
  sections_.push_back({kTopMargin, 0, 0, 0});
  ++sectionIndex_;
  if (sectionIndex_ > 0) {
    if (pending_) FlushPendingLine();
    seclims& previous = sections_[sectionIndex_ - 1];
    previous.endPage = currentPage_;
    previous.endY = lowest_;
    int v = lowest_;
    if (v > Haru(HPDF_Page_GetHeight(CurrentPage())) - kBottomMargin) {
      AddPage();
      v = kTopMargin;
    }
    y_ = v;
    sections_[sectionIndex_].beginPage = currentPage_;
    sections_[sectionIndex_].beginY = v;
    widest_ = std::max(widest_, rowRight_);
    rowRight_ = 0;
  }
  EnsurePendingLine();
  left_ = kLeftMargin;
  x_ = kLeftMargin;
  rowTop_ = y_;
  lowest_ = y_;
  rowRight_ = kLeftMargin;
}

void PDFCreator::GroupBegin(int key1, int key2) {
  lastKey1_ = 0;
  lastKey2_ = 0;
  const group_nums* previous = groups_.empty() ? nullptr : &groups_.back();
  if (previous && previous->rightX > rowRight_) rowRight_ = previous->rightX;
  if (y_ > lowest_) lowest_ = y_;
  if (!previous) {
    left_ = kLeftMargin;
    y_ = lowest_;
  } else if (previous->key2 < key2) {
    // A further column of the row: beside the groups placed so far.
    y_ = rowTop_;
    left_ = rowRight_;
  }
  groups_.push_back({y_, y_, left_, left_, key1, key2});
  x_ = left_;
}

void PDFCreator::NewLineRule(int key1, int key2) {
  if (key2 < lastKey2_ || key1 != lastKey1_) {
    y_ += kLinePitch;
    x_ = left_;
  }
  lastKey1_ = key1;
  lastKey2_ = key2;
}

void PDFCreator::InsertString(std::string_view text, int key1, int key2) {
  EnsurePendingLine();
  NewLineRule(key1, key2);
  std::string encoded = Encode(text);
  const int width = TextWidth(encoded);
  pending_->elements.push_back(std::make_unique<out_text_element>(std::move(encoded), x_, y_));
  x_ = x_ + width + kItemGap;
  if (!groups_.empty() && x_ > groups_.back().rightX) groups_.back().rightX = x_;
  if (y_ > lowest_) lowest_ = y_;
}

void PDFCreator::InsertMultiField(std::string_view text, int widthChars, int lines, int key1,
                                  int key2) {
  if (widthChars < 0 || lines < 0) throw Refusal("multi-line field: negative size!");
  EnsurePendingLine();
  NewLineRule(key1, key2);
  const int boxLeft = x_;
  const long long rightEdge = boxLeft + static_cast<long long>(widthChars) * kLinePitch;
  const long long boxHeight =
      static_cast<long long>(lines) * kLinePitch + (lines > 1 ? kLinePitch : 0);
  if (rightEdge > INT_MAX / 2 || boxHeight > INT_MAX / 2)
    throw Refusal("multi-line field: size out of range!");
  const int right = int(rightEdge);
  x_ = right + kItemGap;
  // The box's top lies 10 points above the baseline of a text on the same line.
  const int top = y_ - 10;
  const int bottom = top + int(boxHeight);
  if (lines > 1) y_ += lines * kLinePitch;
  pending_->elements.push_back(
      std::make_unique<multiline_text>(Encode(text), boxLeft, y_, right, top, bottom));
  lowest_ = std::max(lowest_, y_);
  if (!groups_.empty()) groups_.back().rightX = std::max(groups_.back().rightX, x_);
}

void PDFCreator::InsertImage(const void* pixels, std::size_t len) {
  if (!pixels || len < kFrameBytes)
    throw Refusal("image: the buffer is shorter than one 640 x 480 frame!");
  // The picture is the last frame of the buffer.
  const auto* frame = static_cast<const unsigned char*>(pixels) + (len - kFrameBytes);
  const std::string rgb = FrameToRgb(frame);
  HPDF_Image image = Haru(HPDF_LoadRawImageFromMem(
      document_, reinterpret_cast<const HPDF_BYTE*>(rgb.data()), HPDF_UINT(kFrameWidth),
      HPDF_UINT(kFrameHeight), HPDF_CS_DEVICE_RGB, 8));
  if (!image) throw Quenvo_exception("ERROR: the picture cannot be loaded\n");

  EnsurePendingLine();
  y_ = int(y_ + (kFrameHeight * 0.5 + kLinePitch));
  const int right = int(kFrameWidth * 0.5 + kLeftMargin + kItemGap);
  groups_.push_back({y_, y_, kLeftMargin, right, 1, 1});
  x_ = right + 20;
  lowest_ = std::max(lowest_, y_);
  pending_->elements.push_back(
      std::make_unique<scan_image>(image, kFrameWidth, kFrameHeight, kLeftMargin, y_));
}

void PDFCreator::FlushPendingLine() {
  if (!pending_) {
    pending_ = std::make_unique<PendingLine>(y_);
    return;
  }
  if (pending_->elements.empty()) return;

  int top = INT_MAX;
  int bottom = INT_MIN;
  for (const auto& element : pending_->elements) {
    top = std::min(top, element->TopY());
    bottom = std::max(bottom, element->BottomY());
  }
  // Content that would pass the bottom margin moves with its section to a new page, its
  // highest element 40 points below the top. A section that already starts at the top
  // has nowhere better to go.
  int shift = 0;
  if (bottom > pageHeight_ - kBottomMargin && top > kTopMargin) {
    shift = top - kTopMargin;
    AddPage();
  }
  for (const auto& element : pending_->elements) element->Draw(*this, shift);

  y_ = bottom - shift;
  if (shift != 0) lowest_ = y_;
  pending_ = std::make_unique<PendingLine>(y_);
}

}  // namespace pagrix
