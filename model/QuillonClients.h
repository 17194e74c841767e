#pragma once

// The client register: numbered clients that projects and invoices name by their number.
// GUI thread only, like the whole model.

#include "QuillonUnit.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TTreeFilerNode;

enum class TQuillonClientDisplayMode { cdmNumberName, cdmNumberNameContact, cdmNameContact, cdmContactName };
static_assert(static_cast<int>(TQuillonClientDisplayMode::cdmContactName) == 3);

class TQuillonClient {
public:
  TQuillonClient();
  TQuillonClient(const TQuillonClient&) = delete;
  TQuillonClient& operator=(const TQuillonClient&) = delete;

  // Copies every field but Index (an invoice's copy of its client).
  void Assign(const TQuillonClient& Source);
  // True for the own number; false for an empty or taken number. Otherwise the number moves to the client's
  // projects and open invoices (final invoices keep the old one).
  bool ChangeClientNumber(const QString& NewNumber);
  // Number, name and contact combined by the display mode of the root's client list; "(Unknown)" when empty.
  QString GetDisplayText() const;

  // The stored fields; each key a node leaves out keeps the current value.
  void ReadFromFiler(TTreeFilerNode& Node);
  void WriteToFiler(TTreeFilerNode& Node) const;
  // The stored fields in the order they are written (Index is not stored).
  static const TSettingsTable<TQuillonClient>& StoredSettings();

  const QString& Name() const { return fName; }
  void SetName(const QString& Value) { fName = Value; }
  // Rich text in its stored form (compressed Base64).
  const QString& Information() const { return fInformation; }
  void SetInformation(const QString& Value) { fInformation = Value; }
  const QString& Postal() const { return fPostal; }
  void SetPostal(const QString& Value) { fPostal = Value; }
  const QString& Telephone2() const { return fTelephone2; }
  void SetTelephone2(const QString& Value) { fTelephone2 = Value; }
  const QString& Email() const { return fEmail; }
  void SetEmail(const QString& Value) { fEmail = Value; }
  const QString& Telephone1() const { return fTelephone1; }
  void SetTelephone1(const QString& Value) { fTelephone1 = Value; }
  const QString& State() const { return fState; }
  void SetState(const QString& Value) { fState = Value; }
  const QString& Number() const { return fNumber; }
  // Sets the number as it is (no renumbering of projects and invoices; see ChangeClientNumber).
  void SetNumber(const QString& Value);
  const QString& City() const { return fCity; }
  void SetCity(const QString& Value) { fCity = Value; }
  const QString& Address() const { return fAddress; }
  void SetAddress(const QString& Value) { fAddress = Value; }
  const QString& Contact() const { return fContact; }
  void SetContact(const QString& Value) { fContact = Value; }
  // The number of clients its list held when it was appended.
  int32_t Index() const { return fIndex; }
  const QString& TaxNumber() const { return fTaxNumber; }
  void SetTaxNumber(const QString& Value) { fTaxNumber = Value; }

private:
  friend class TQuillonClientList;

  // The register that holds the client (nullptr for an invoice's copy), or the root's.
  TQuillonClientList& Register() const;

  QString fName;
  QString fInformation;
  QString fPostal;
  QString fTelephone2;
  QString fEmail;
  QString fTelephone1;
  QString fState;
  QString fNumber;
  QString fCity;
  QString fAddress;
  QString fContact;
  int32_t fIndex = 0;
  QString fTaxNumber;
  TQuillonClientList* fList = nullptr;
};

// The owning list of clients with a number index: appending a client and numbering a client that had no number
// keep it up to date; other changes of the list or of a number empty it, and the next lookup rebuilds it.
class TQuillonClientList {
public:
  TQuillonClientList();
  TQuillonClientList(const TQuillonClientList&) = delete;
  TQuillonClientList& operator=(const TQuillonClientList&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  TQuillonClient* GetClient(qsizetype idx) const;
  // A new empty client, appended (reading); AddNew also numbers it.
  TQuillonClient* Add();
  TQuillonClient* AddNew();
  // The last client's number (in list order) counted up, further while another client has it; "000001" when
  // no client has a number.
  QString ComputeNewClientNumber() const;
  // Exact match; nullptr for an empty or unknown number. Of several clients with one number (older files), the
  // first in list order.
  TQuillonClient* GetClientByNumber(const QString& Number) const;
  // False, changing nothing, while an approved, paid or rejected invoice names the client; otherwise projects and
  // open invoices forget it and the client is freed.
  bool DeleteClient(TQuillonClient* Client);
  // Takes a client out of the list and frees it; projects and invoices that name its number keep it (a client
  // that was just added is taken back).
  void Remove(TQuillonClient* Client);
  void Clear();
  void UpdateIndex() const;
  // Empties the number index (after a number changed).
  void DropIndex() { fIndexValid = false; }
  // Keeps the number index after SetNumber gave Client a number in place of Old.
  void NumberSet(TQuillonClient* Client, const QString& Old);

  TQuillonClientDisplayMode DisplayMode() const { return fDisplayMode; }
  void SetDisplayMode(TQuillonClientDisplayMode Value) { fDisplayMode = Value; }

  // The children "Client[i]", then the settings; reading replaces the clients.
  void ReadFromFiler(TTreeFilerNode& Filer);
  void WriteToFiler(TTreeFilerNode& Filer) const;
  // The register's settings, written after the clients; a missing key reads as the default.
  static const TSettingsTable<TQuillonClientList>& StoredSettings();

private:
  qsizetype IndexOf(const TQuillonClient* Client) const;
  // The projects of the root drop the client they remembered (a client is being freed).
  static void ForgetProjectClients();

  mutable QHash<QString, TQuillonClient*> fIndex;
  mutable bool fIndexValid = false;
  TQuillonClientDisplayMode fDisplayMode;
  std::vector<std::unique_ptr<TQuillonClient>> fItems;
};

// The next number after Number: its decimal digits counted up from the right with carry, other characters kept
// in place; a carry out of the leftmost digit puts a "1" before it ("A-999" -> "A-1000"). A number without any
// digit gets "1" appended. Every result is new: counting on never repeats a number.
QString CountUpNumber(const QString& Number);
