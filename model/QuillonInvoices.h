#pragma once

// Invoices: the invoice register with the user's invoice settings, invoices with their lines and the copies of
// the activities booked on them, and the money rules of lines and totals.
//
// An activity is booked on the invoice whose Number equals (exactly) the activity's InvoiceNumber; an empty
// number books nothing. Every operation that changes booked activities marks them modified.
// GUI thread only, like the whole model.

#include "QuillonClients.h"
#include "QuillonUnit.h"
#include "base/Money.h"

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TQuillonInvoice;
class TQuillonInvoiceList;
class TQuillonInvoiceActivityList;

enum class TQuillonInvoiceStatus { isDraft, isSubmitted, isApproved, isPaid, isRejected };
enum class TQuillonInvoiceGrouping { iaTask, iaProjectPrice, iaPriceOnly };
enum class TQuillonInvoiceKind { qlikActivities, qlikBudget, qlikOverspend, qlikNoActivities };
enum class TQuillonInvoiceItemType { iiuTime, iiuAmount };

// Stored values (data file).
static_assert(static_cast<int>(TQuillonInvoiceStatus::isRejected) == 4);

// Draft and submitted: the invoice still follows its activities and client (the other statuses keep copies).
inline bool IsOpenInvoiceStatus(TQuillonInvoiceStatus Status) {
  return Status == TQuillonInvoiceStatus::isDraft || Status == TQuillonInvoiceStatus::isSubmitted;
}
static_assert(static_cast<int>(TQuillonInvoiceGrouping::iaPriceOnly) == 2);
static_assert(static_cast<int>(TQuillonInvoiceKind::qlikNoActivities) == 3);
static_assert(static_cast<int>(TQuillonInvoiceItemType::iiuAmount) == 1);

// "Draft", "Submitted", "Approved", "Paid", "Rejected".
extern const std::array<QString, 5> InvoiceStatusNames;

// ---------------------------------------------------------------------------------------------------------------
// Lines and activity copies

// The key of a line or copy: "%s.%s.%.3f" of project name, task and price (iaTask), "%s.task.%.3f" of project
// name and price (iaProjectPrice), "project.task.%.3f" of the price (iaPriceOnly). "." and "\" inside the names
// are escaped with "\", so that different project and task pairs never share a key; the price always has "."
// as decimal separator.
QString FormatInvoiceGroupKey(TQuillonInvoiceGrouping Grouping, const QString& ProjectName, const QString& Task,
                              double Price);

// What invoice lines and activity copies share: project, task, amount, price and VAT.
class TQuillonInvoiceCustomItem {
public:
  explicit TQuillonInvoiceCustomItem(TQuillonInvoice* aInvoice = nullptr) : fInvoice(aInvoice) {}
  virtual ~TQuillonInvoiceCustomItem() = default;
  TQuillonInvoiceCustomItem(const TQuillonInvoiceCustomItem&) = delete;
  TQuillonInvoiceCustomItem& operator=(const TQuillonInvoiceCustomItem&) = delete;

  // The line's worth under its invoice kind (budget lines count only on budget and overspend invoices, where
  // an overspend invoice counts them negated: the work less the budget).
  virtual double GetTotal() const;
  // The line's worth by task type, in whole cents (base/Money.h): hours (or a quantity) times the price; a fixed
  // price as it is; a budget without hours as a lump sum.
  virtual double GetLineAmount() const;
  // Whether Amount holds hours made of whole seconds (activity copies and time lines) rather than a quantity.
  virtual bool CountsTime() const { return true; }
  // Amount as whole seconds, for a line that counts time.
  int64_t Seconds() const;
  virtual void WriteToFiler(TTreeFilerNode& Filer) const;
  virtual void ReadFromFiler(TTreeFilerNode& Filer);
  // Copies project, owning invoice, description, task, amount, price, VAT and the original price and VAT.
  virtual void Assign(const TQuillonInvoiceCustomItem& Source);

  // Lines and copies with one key belong together: FormatInvoiceGroupKey of the project name, the task and the
  // original price.
  QString GetGroupKey(TQuillonInvoiceGrouping Grouping) const;

  TQuillonInvoice* Invoice() const { return fInvoice; }
  TQuillonProject* Project() const { return fProject; }
  // Also stores the project's current name (nothing for nullptr).
  void SetProject(TQuillonProject* Value);
  // The linked project's name, else the stored one.
  QString ProjectName() const;
  void SetProjectName(const QString& Value) { fProjectName = Value; }
  const QString& Description() const { return fDescription; }
  void SetDescription(const QString& Value) { fDescription = Value; }
  const QString& Task() const { return fTask; }
  // Also takes the type of the task of that name (in the project's tasks, or the global ones without a
  // project); keeps the type when there is none.
  void SetTask(const QString& Value);
  TQuillonTaskType TaskType() const { return fTaskType; }
  void SetTaskType(TQuillonTaskType Value) { fTaskType = Value; }
  double Amount() const { return fAmount; }
  void SetAmount(double Value) { fAmount = Value; }
  double Price() const { return fPrice; }
  void SetPrice(double Value) { fPrice = Value; }
  double VAT() const { return fVAT; }
  void SetVAT(double Value) { fVAT = Value; }
  double OriginalPrice() const { return fOriginalPrice; }
  void SetOriginalPrice(double Value) { fOriginalPrice = Value; }
  double OriginalVAT() const { return fOriginalVAT; }
  void SetOriginalVAT(double Value) { fOriginalVAT = Value; }
  // The owning invoice's kind; the own value only for a line without invoice.
  TQuillonInvoiceKind InvoiceKind() const;
  void SetInvoiceKind(TQuillonInvoiceKind Value) { fInvoiceKind = Value; }
  bool PriceModified() const;
  bool VATModified() const;
  double Total() const { return GetTotal(); }

protected:
  TQuillonInvoice* fInvoice;
  TQuillonProject* fProject = nullptr;
  QString fProjectName;
  QString fDescription;
  QString fTask;
  TQuillonTaskType fTaskType = TQuillonTaskType::ttStandard;
  double fAmount = 0;
  double fPrice = 0;
  double fVAT = 0;
  double fOriginalPrice = 0;
  double fOriginalVAT = 0;
  TQuillonInvoiceKind fInvoiceKind = TQuillonInvoiceKind::qlikActivities;

private:
  friend class TQuillonInvoice;
  friend class TQuillonInvoiceList;
  friend class TQuillonInvoiceItemList;
};

// A line of an invoice: a time line computed from activity copies, or an amount line entered by the user.
class TQuillonInvoiceItem : public TQuillonInvoiceCustomItem {
public:
  using TQuillonInvoiceCustomItem::TQuillonInvoiceCustomItem;

  // An amount line is always worth its line amount.
  double GetTotal() const override;
  bool CountsTime() const override { return fItemType == TQuillonInvoiceItemType::iiuTime; }
  void WriteToFiler(TTreeFilerNode& Filer) const override;
  void ReadFromFiler(TTreeFilerNode& Filer) override;
  void Assign(const TQuillonInvoiceCustomItem& Source) override;

  TQuillonInvoiceItemType ItemType() const { return fItemType; }
  void SetItemType(TQuillonInvoiceItemType Value) { fItemType = Value; }
  // "hours" for a time line, else the stored unit.
  QString ItemUnit() const;
  void SetItemUnit(const QString& Value) { fItemUnit = Value; }
  bool Visible() const { return fVisible; }
  void SetVisible(bool Value) { fVisible = Value; }

private:
  TQuillonInvoiceItemType fItemType = TQuillonInvoiceItemType::iiuTime;
  QString fItemUnit;
  bool fVisible = true;
};

// The copy of an activity booked on an invoice; Amount holds its hours.
class TQuillonInvoiceActivity : public TQuillonInvoiceCustomItem {
public:
  using TQuillonInvoiceCustomItem::TQuillonInvoiceCustomItem;

  // The shared keys, then "StartTime" and "SourceID".
  void WriteToFiler(TTreeFilerNode& Filer) const override;
  void ReadFromFiler(TTreeFilerNode& Filer) override;
  void Assign(const TQuillonInvoiceCustomItem& Source) override;

  // Act is still the activity copied: booked on this copy's invoice, the same identifier, the duration within
  // a second and the price taken from it (OriginalPrice; the user may have changed Price) within 0.001.
  bool Equal(const TQuillonActivity& Act) const;

  TDateTime StartTime() const { return fStartTime; }
  void SetStartTime(TDateTime Value) { fStartTime = Value; }
  // The ID of the activity copied; 0 when unknown.
  int64_t SourceID() const { return fSourceID; }
  TDateTime Duration() const { return fAmount / 24; }
  TDateTime EndTime() const { return fStartTime + fAmount / 24; }

private:
  friend class TQuillonInvoiceActivityList;

  TDateTime fStartTime = 0;
  int64_t fSourceID = 0;
};

// An owning list of lines of one invoice (nullptr for a free-standing list).
class TQuillonInvoiceCustomItemList {
public:
  explicit TQuillonInvoiceCustomItemList(TQuillonInvoice* aInvoice = nullptr) : fInvoice(aInvoice) {}
  virtual ~TQuillonInvoiceCustomItemList() = default;
  TQuillonInvoiceCustomItemList(const TQuillonInvoiceCustomItemList&) = delete;
  TQuillonInvoiceCustomItemList& operator=(const TQuillonInvoiceCustomItemList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonInvoiceCustomItem* GetInvoiceItem(qsizetype idx) const;
  void Delete(qsizetype idx);
  void Clear() { fItems.clear(); }
  TQuillonInvoice* Invoice() const { return fInvoice; }

  // Over every element (with TaskLinesOnly, over those that have a task): the net, the VAT per rate and the
  // gross of the elements' totals (TVATTotals).
  TVATTotals Totals(bool TaskLinesOnly = false) const;
  double TotalExclVAT() const { return Totals().Net(); }
  double TotalVAT() const { return Totals().VAT(); }
  double TotalIncVAT() const { return Totals().Gross(); }

protected:
  qsizetype IndexOf(const TQuillonInvoiceCustomItem* Item) const;
  TQuillonInvoiceCustomItem* Append(std::unique_ptr<TQuillonInvoiceCustomItem> Item);
  // Empties Filer, then writes one child "Item[j]" per element in list order.
  void WriteItems(TTreeFilerNode& Filer) const;

  TQuillonInvoice* fInvoice;
  std::vector<std::unique_ptr<TQuillonInvoiceCustomItem>> fItems;
};

class TQuillonInvoiceItemList : public TQuillonInvoiceCustomItemList {
public:
  using TQuillonInvoiceCustomItemList::TQuillonInvoiceCustomItemList;

  // A new visible time line, appended.
  TQuillonInvoiceItem* Add();
  // A new line before the first amount line (appended when there is none).
  TQuillonInvoiceItem* Insert();
  TQuillonInvoiceItem* GetInvoiceItem(qsizetype idx) const;
  // Derives the time lines from activity copies gathered by Grouping, keeping the user's description, price and
  // VAT on lines whose key still exists; amount lines stay as they are. ClearPrevious drops every time line first.
  void ComputeTimeLines(const TQuillonInvoiceActivityList& Copies, TQuillonInvoiceGrouping Grouping,
                        bool ClearPrevious);

  // Replaces the list by one line per child, whatever its name.
  void ReadFromFiler(TTreeFilerNode& Filer);
  void WriteToFiler(TTreeFilerNode& Filer) const { WriteItems(Filer); }
};

class TQuillonInvoiceActivityList : public TQuillonInvoiceCustomItemList {
public:
  using TQuillonInvoiceCustomItemList::TQuillonInvoiceCustomItemList;

  // A new empty copy, appended.
  TQuillonInvoiceActivity* Add();
  // A copy of Activity with its project, task, hours (its whole seconds / 3600), start, price and its task's VAT.
  TQuillonInvoiceActivity* AddActivity(const TQuillonActivity& Activity);
  // Removes and frees a copy of this list; its source activity, when still booked on this list's invoice, is
  // released (no invoice number) and marked modified. True only when the source activity was released.
  bool RemoveActivity(TQuillonInvoiceActivity* Activity);
  // Counts the copies without a source activity and those whose source activity no longer equals them.
  void CheckOriginalActivities(int32_t& Missings, int32_t& Errors) const;
  TQuillonInvoiceActivity* GetInvoiceItem(qsizetype idx) const;

  // Replaces the list by one copy per child, whatever its name. A copy without "SourceID" (older files) is
  // matched with the first activity of its project that starts at its start (within a second), lasts as long
  // (within a second) and that no other copy of the list names.
  void ReadFromFiler(TTreeFilerNode& Filer);
  void WriteToFiler(TTreeFilerNode& Filer) const { WriteItems(Filer); }

private:
  // The copy's project, else the project with exactly its project name; the copy's source activity there.
  static TQuillonProject* SourceProject(const TQuillonInvoiceActivity& Copy);
  static TQuillonActivity* SourceActivity(const TQuillonInvoiceActivity& Copy);
};

// ---------------------------------------------------------------------------------------------------------------
// Invoices

class TQuillonInvoice : public TQuillonListItem {
public:
  // A new draft dated now, without number and identifier, following the list's default due period.
  explicit TQuillonInvoice(TQuillonInvoiceList& aList);
  ~TQuillonInvoice() override;

  QString GetName() const override { return fNumber; }
  bool StoresUID() const override { return true; }
  void WriteToFiler(TTreeFilerNode& Filer) const override;
  void ReadFromFiler(TTreeFilerNode& Filer) override;

  // False, changing nothing, for the current number, an empty one, or one in use (another invoice's number or an
  // activity's invoice number, ignoring case). Otherwise the booked activities follow the new number.
  bool ChangeInvoiceNumber(const QString& NewNumber);
  // The document name (no extension) from the list's file-name format.
  QString ComputeFileName() const;
  // Derives the time lines from the activity copies, keeping the user's description, price and VAT on lines
  // whose key still exists; amount lines stay as they are. ClearPrevious drops every time line first.
  void ComputeInvoiceEntries(bool ClearPrevious);
  // Gives every activity copy the price and VAT of the line of its key when the user changed them there.
  void UpdateActivityPrices();
  double GetActivityPrice(const TQuillonInvoiceActivity& Activity) const;
  double GetActivityVAT(const TQuillonInvoiceActivity& Activity) const;
  // Draft or submitted (an open invoice).
  bool IsDraft() const;
  // Deletes every booked activity (a shared project's ones are marked deleted); True.
  bool DeleteProjectActivities();
  // Gives every booked activity the status; false when a booked activity refused it (a closed status while it
  // runs).
  bool SetActivityStatus(const QString& TargetStatus);
  // Copies the client of ClientNumber, when there is one, into PersistentClient.
  void UpdatePersistentClient();
  // An open invoice's live client, else (or when gone) the copy kept with the invoice; never nullptr.
  TQuillonClient* GetClient() const;
  // Days; the list's default while the own value is -1. Setting the default stores -1.
  int32_t GetDuePeriod() const;
  void SetDuePeriod(int32_t Value);
  int32_t RawDuePeriod() const { return fDuePeriod; }
  QString GetPrettyText() const;

  // Over the lines that have a task: their net, VAT per rate and gross (TVATTotals).
  double TotalExclVAT() const { return fItems->Totals(true).Net(); }
  double TotalVAT() const { return fItems->Totals(true).VAT(); }
  double TotalIncVAT() const { return fItems->Totals(true).Gross(); }
  // Over the activity copies.
  double TotalHours() const;
  double TotalEuroHours() const;

  const QString& Number() const { return fNumber; }
  const QString& Description() const { return fDescription; }
  void SetDescription(const QString& Value) { fDescription = Value; }
  const QString& ClientNumber() const { return fClientNumber; }
  void SetClientNumber(const QString& Value) { fClientNumber = Value; }
  TQuillonClient& PersistentClient() const { return *fPersistentClient; }
  TDateTime Date() const { return fDate; }
  void SetDate(TDateTime Value) { fDate = Value; }
  TDateTime FinalDate() const { return fFinalDate; }
  void SetFinalDate(TDateTime Value) { fFinalDate = Value; }
  TQuillonInvoiceGrouping Grouping() const { return fGrouping; }
  void SetGrouping(TQuillonInvoiceGrouping Value) { fGrouping = Value; }
  TQuillonInvoiceStatus Status() const { return fStatus; }
  void SetStatus(TQuillonInvoiceStatus Value) { fStatus = Value; }
  TQuillonInvoiceItemList& Items() const { return *fItems; }
  TQuillonInvoiceActivityList& Activities() const { return *fActivities; }
  const QString& Memo() const { return fMemo; }
  void SetMemo(const QString& Value) { fMemo = Value; }
  const QString& PreviewFields() const { return fPreviewFields; }
  void SetPreviewFields(const QString& Value) { fPreviewFields = Value; }
  TQuillonInvoiceKind InvoiceKind() const { return fInvoiceKind; }
  void SetInvoiceKind(TQuillonInvoiceKind Value) { fInvoiceKind = Value; }
  const QString& LastPDFFileName() const { return fLastPDFFileName; }
  void SetLastPDFFileName(const QString& Value) { fLastPDFFileName = Value; }
  const QString& PurchaseOrder() const { return fPurchaseOrder; }
  void SetPurchaseOrder(const QString& Value) { fPurchaseOrder = Value; }

private:
  friend class TQuillonInvoiceList;

  // Whether an activity is booked on this invoice.
  bool Books(const TQuillonActivity& Activity) const;
  // Every activity booked on this invoice, project by project in list order.
  std::vector<TQuillonActivity*> BookedActivities() const;
  // The time lines regrouped from the activity copies (keeping the user's changes) and the copies given the
  // prices and VAT rates changed on them.
  void FollowCopies();
  // Replaces the older keys ClientName, ClientAddress and ClientAddress2 by a client number.
  void ReadOlderClientKeys(TTreeFilerNode& Filer);

  TQuillonInvoiceList& fList;
  QString fNumber;
  QString fDescription;
  QString fClientNumber;
  std::unique_ptr<TQuillonClient> fPersistentClient;
  TDateTime fDate = 0;
  TDateTime fFinalDate = 0;
  TQuillonInvoiceGrouping fGrouping = TQuillonInvoiceGrouping::iaTask;
  TQuillonInvoiceStatus fStatus = TQuillonInvoiceStatus::isDraft;
  std::unique_ptr<TQuillonInvoiceItemList> fItems;
  std::unique_ptr<TQuillonInvoiceActivityList> fActivities;
  QString fMemo;
  QString fPreviewFields;
  TQuillonInvoiceKind fInvoiceKind = TQuillonInvoiceKind::qlikActivities;
  QString fLastPDFFileName;
  int32_t fDuePeriod = -1;
  QString fPurchaseOrder;
  // The prices and VAT rates the user changed, by "Price." or "VAT." and a line key; memory only.
  QHash<QString, double> fPriceVATs;
};

// The invoice register and the user's invoice settings. Lookups by name find invoices by number, ignoring case.
class TQuillonInvoiceList : public TQuillonList<TQuillonInvoice> {
public:
  // A register with the default settings.
  explicit TQuillonInvoiceList(TQuillon* aQuillon) : fQuillon(aQuillon) { SetDefaults(); }

  TQuillon* Quillon() const { return fQuillon; }
  // A new invoice with the constructor's defaults, appended (reading).
  TQuillonInvoice* Add();
  // A new invoice numbered InvoiceNumber, or ComputeNewInvoiceNumber when that is empty, taking grouping,
  // preview fields, due period and purchase order from the last invoice. nullptr, adding nothing, when the
  // number is in use (another invoice's or an activity's invoice number, ignoring case).
  TQuillonInvoice* AddNew(const QString& InvoiceNumber);
  TQuillonInvoice* GetInvoice(qsizetype idx) const { return Items(idx); }
  // The highest number in natural order counted up until no invoice or activity uses it (ignoring case); the
  // current year and "-00001" when no invoice has a number.
  QString ComputeNewInvoiceNumber() const;
  // Releases the booked activities and frees the invoice (whatever its status); false for an invoice of another
  // list.
  bool DeleteInvoice(TQuillonInvoice* aInvoice);
  void SortByNumber();
  // By the day of the date, then by number.
  void SortByDateDisabled();
  // Rebuilds the activity copies of an open invoice (all open invoices for nullptr) from the booked activities,
  // its time lines from the copies (ComputeInvoiceEntries, keeping the user's changes, and UpdateActivityPrices)
  // and its client copy; final invoices stay as they are. So an open invoice's lines and totals are the ones its
  // booked activities give.
  void UpdateInvoiceItems(TQuillonInvoice* TargetInvoice);
  // Lines and copies linked to a project that goes keep its name and lose the link.
  void DetachProject(const TQuillonProject* Project);
  // The invoice settings of StoredSettings take their defaults.
  void SetDefaults();

  // The settings, then the children "Invoice[i]"; reading replaces the invoices.
  void ReadFromFiler(TTreeFilerNode& Filer);
  void WriteToFiler(TTreeFilerNode& Filer) const;
  // The invoice settings in the order they are written; a missing key keeps the current value.
  static const TSettingsTable<TQuillonInvoiceList>& StoredSettings();

  bool Use() const { return fUse; }
  void SetUse(bool Value) { fUse = Value; }
  const QString& TaxID() const { return fTaxID; }
  void SetTaxID(const QString& Value) { fTaxID = Value; }
  const QString& Company() const { return fCompany; }
  void SetCompany(const QString& Value) { fCompany = Value; }
  const QString& Phone() const { return fPhone; }
  void SetPhone(const QString& Value) { fPhone = Value; }
  const QString& Address2() const { return fAddress2; }
  void SetAddress2(const QString& Value) { fAddress2 = Value; }
  const QString& Address1() const { return fAddress1; }
  void SetAddress1(const QString& Value) { fAddress1 = Value; }
  const QString& LogoFileName() const { return fLogoFileName; }
  void SetLogoFileName(const QString& Value) { fLogoFileName = Value; }
  const QString& Representative() const { return fRepresentative; }
  void SetRepresentative(const QString& Value) { fRepresentative = Value; }
  const QString& PaymentInformation() const { return fPaymentInformation; }
  void SetPaymentInformation(const QString& Value) { fPaymentInformation = Value; }
  const QString& FileNameFormat() const { return fFileNameFormat; }
  void SetFileNameFormat(const QString& Value) { fFileNameFormat = Value; }
  bool FileNameUseUnderscore() const { return fFileNameUseUnderscore; }
  void SetFileNameUseUnderscore(bool Value) { fFileNameUseUnderscore = Value; }
  int32_t DefaultDuePeriod() const { return fDefaultDuePeriod; }
  void SetDefaultDuePeriod(int32_t Value) { fDefaultDuePeriod = Value; }
  const QString& ReportFilterSettings() const { return fReportFilterSettings; }
  void SetReportFilterSettings(const QString& Value) { fReportFilterSettings = Value; }
  const QString& FilterSettings() const { return fFilterSettings; }
  void SetFilterSettings(const QString& Value) { fFilterSettings = Value; }
  bool OpenPDF() const { return fOpenPDF; }
  void SetOpenPDF(bool Value) { fOpenPDF = Value; }

  static const QString DefaultFileNameFormat;  // "Invoice [number] [description]"

private:
  friend class TQuillonInvoice;

  // Whether an invoice other than Self, or an activity not booked on Self, carries Number (ignoring case).
  bool NumberInUse(const QString& Number, const TQuillonInvoice* Self) const;

  TQuillon* fQuillon;
  // The stored settings.
  bool fUse;
  QString fTaxID;
  QString fCompany;
  QString fPhone;
  QString fAddress2;
  QString fAddress1;
  QString fLogoFileName;
  QString fRepresentative;
  QString fPaymentInformation;
  QString fFileNameFormat;
  bool fFileNameUseUnderscore;
  int32_t fDefaultDuePeriod;
  QString fReportFilterSettings;
  QString fFilterSettings;
  bool fOpenPDF;
};
