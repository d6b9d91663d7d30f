#pragma once
// TDataSource joins a dataset to the objects that follow it (data links:
// detail datasets, script handlers): it forwards the dataset's events and
// fires OnDataChange and OnStateChange. A data source owns no dataset.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/rtl/classes/object.h"

namespace quorvix {

using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

class TDataSource : public TComponent {
  QUORVIX_CLASS(TDataSource, TComponent)
public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const noexcept { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source reports dsInactive and forwards nothing.
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit() const noexcept { return autoEdit_; }
  void SetAutoEdit(bool value) noexcept { autoEdit_ = value; }
  TDataSetState State() const noexcept;
  // Puts the dataset in edit mode when AutoEdit and in browse mode.
  void Edit();

  const TNotifyEvent& OnStateChange() const noexcept { return onStateChange_; }
  void SetOnStateChange(TNotifyEvent e) { onStateChange_ = std::move(e); }
  // Field is the changed field, or null for a record or data-set change.
  const TDataChangeEvent& OnDataChange() const noexcept { return onDataChange_; }
  void SetOnDataChange(TDataChangeEvent e) { onDataChange_ = std::move(e); }
  const TNotifyEvent& OnUpdateData() const noexcept { return onUpdateData_; }
  void SetOnUpdateData(TNotifyEvent e) { onUpdateData_ = std::move(e); }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TDataSet;
  friend class TDataLink;
  // From the dataset; controlsDisabled suppresses all but master/detail links.
  void DataEvent(TDataEvent event, std::intptr_t info, bool controlsDisabled);
  // True when a deCheckBrowseMode and a deDataSetChange from the dataset
  // would reach no handler and no link that acts on them.
  bool IgnoresResettle(bool controlsDisabled) const;
  void DetachDataSet();

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState lastState_ = dsInactive;
  std::vector<TDataLink*> links_;
  // Counts removals from links_: while it stays, every link of a snapshot is still there.
  unsigned linksRemoved_ = 0;
  TNotifyEvent onStateChange_;
  TDataChangeEvent onDataChange_;
  TNotifyEvent onUpdateData_;
};

// Something that follows a data source (a detail's link to its master, a
// handler). Links are owned by whoever made them.
class TDataLink {
public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const noexcept { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const noexcept;
  bool Active() const noexcept;
  bool Editing() const noexcept;
  // Master/detail links keep receiving events while controls are disabled.
  virtual bool FollowsWhileDisabled() const { return false; }

protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  // True when this active link would do nothing on a deCheckBrowseMode and
  // a deDataSetChange (what a settled detail answers); false when not known.
  virtual bool IgnoresResettle() { return false; }

private:
  void DataEvent(TDataEvent event, std::intptr_t info);
  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
};

}  // namespace quorvix
