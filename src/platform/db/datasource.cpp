/*
 * Routes the events of a dataset to the links attached to a source, then to the source's own
 * handlers. A source enters itself in the dataset's dataSources_ and a link enters itself in the
 * source's links_, so each leaves the old list before its pointer changes. Links turn events into
 * calls such as DataSetChanged and, while inactive, react to deUpdateState only. Source and link
 * both remember the last state they saw, so deUpdateState reports changes and not repeats.
 */
#include "platform/db/datasource.h"

#include <algorithm>

#include "platform/db/snapshot.h"

namespace quorvix {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  if (dataSet_) {
    auto& l = dataSet_->dataSources_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    dataSet_ = nullptr;
  }
  // Walks a copy because ActiveChanged may run code that changes links_. The link's pointer is
  // cleared first, so DataSet() already gives null inside that call.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    link->dataSource_ = nullptr;
    if (link->active_) {
      link->active_ = false;
      link->editing_ = false;
      link->ActiveChanged();
    }
  }
  links_.clear();
  ++linksRemoved_;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) {
    auto& l = dataSet_->dataSources_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    dataSet_->RemoveFreeNotification(this);
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->dataSources_.push_back(this);
    dataSet_->FreeNotification(this);
  }
  DataEvent(deUpdateState, 0, false);
}

void TDataSource::DetachDataSet() {
  if (!dataSet_) return;
  auto& l = dataSet_->dataSources_;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  dataSet_->RemoveFreeNotification(this);
  dataSet_ = nullptr;
  DataEvent(deUpdateState, 0, false);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == dataSet_) {
    // Cleared before the event: State() then gives dsInactive, which is what makes the links go
    // inactive.
    dataSet_ = nullptr;
    DataEvent(deUpdateState, 0, false);
  }
}

void TDataSource::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // Goes to the links directly, after enabled_ has changed. Disabling over a browsing dataset
  // turns State() from dsBrowse to dsInactive, so active links get ActiveChanged and
  // onStateChange_ runs once.
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(deUpdateState, 0);
  if (State() != lastState_) {
    lastState_ = State();
    if (onStateChange_) onStateChange_(this);
  }
}

TDataSetState TDataSource::State() const noexcept {
  if (!enabled_ || !dataSet_) return dsInactive;
  return dataSet_->State();
}

void TDataSource::Edit() {
  // State() is dsInactive without a dataset or while disabled, so this test also guards the
  // pointer.
  if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info, bool controlsDisabled) {
  // deUpdateState passes even while disabled, so that links can learn they are inactive.
  if (!enabled_ && event != deUpdateState) return;
  // The count lets the loop search links_ only once a link has been removed during this call.
  const unsigned removed = linksRemoved_;
  for (TDataLink* link : dbimpl::Snapshot<TDataLink*>(links_)) {
    if (controlsDisabled && !link->FollowsWhileDisabled()) continue;
    // A link removed by an earlier one's handler is skipped.
    if (removed != linksRemoved_ && std::find(links_.begin(), links_.end(), link) == links_.end()) continue;
    link->DataEvent(event, info);
  }
  // lastState_ stays untouched here, so a change from dsBrowse to dsEdit with controls disabled is
  // still reported by the next deUpdateState that gets past this line.
  if (controlsDisabled) return;
  switch (event) {
    case deUpdateState:
      if (State() != lastState_) {
        lastState_ = State();
        if (onStateChange_) onStateChange_(this);
      }
      break;
    case deFieldChange:
      if (onDataChange_) onDataChange_(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // A null field means the change is not limited to one field.
      if (onDataChange_) onDataChange_(this, nullptr);
      break;
    case deUpdateRecord:
      if (onUpdateData_) onUpdateData_(this);
      break;
    default:
      break;
  }
}

// Mirrors the conditions DataEvent applies: whatever it would not deliver cannot object here, such
// as onDataChange_ with controls disabled or an inactive link.
bool TDataSource::IgnoresResettle(bool controlsDisabled) const {
  if (!enabled_) return true;
  if (!controlsDisabled && onDataChange_) return false;
  for (TDataLink* link : links_) {
    if (controlsDisabled && !link->FollowsWhileDisabled()) continue;
    if (link->active_ && !link->IgnoresResettle()) return false;
  }
  return true;
}

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) {
    auto& l = dataSource_->links_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    ++dataSource_->linksRemoved_;
  }
  dataSource_ = source;
  if (dataSource_) dataSource_->links_.push_back(this);
  // Attaching to a source whose dataset is already open calls ActiveChanged at once; detaching an
  // active link calls it too.
  DataEvent(deUpdateState, 0);
}

TDataSet* TDataLink::DataSet() const noexcept { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TDataLink::Active() const noexcept { return active_; }
bool TDataLink::Editing() const noexcept { return editing_; }

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  switch (event) {
    case deUpdateState: {
      TDataSetState st = dataSource_ ? dataSource_->State() : dsInactive;
      bool active = st != dsInactive && st != dsOpening;
      bool editing = st == dsEdit || st == dsInsert;
      if (active != active_) {
        active_ = active;
        // Leaving dsEdit for dsInactive thus calls ActiveChanged alone, while going from
        // dsInactive to dsEdit calls ActiveChanged and then EditingChanged.
        if (!active) editing_ = false;
        ActiveChanged();
      }
      if (active_ && editing != editing_) {
        editing_ = editing;
        EditingChanged();
      }
      break;
    }
    default:
      if (!active_) return;
      switch (event) {
        case deFieldChange: RecordChanged(reinterpret_cast<TField*>(info)); break;
        case deRecordChange: RecordChanged(nullptr); break;
        case deDataSetChange: DataSetChanged(); break;
        case deDataSetScroll: DataSetScrolled(static_cast<int>(info)); break;
        case deLayoutChange: LayoutChanged(); break;
        case deUpdateRecord: UpdateData(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        default: break;
      }
  }
}

}  // namespace quorvix
