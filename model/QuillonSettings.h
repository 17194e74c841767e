#pragma once

// Stored settings as data. An owner (the root, the invoice register, the client register, a client) lists each
// of its stored settings once, in one table, in the order they are written: the key, the member that holds it,
// its default, its range and the older key that reads into it. Writing, reading, resetting and copying walk that
// table; the owner's named accessors stay as they are.

#include "treefile/TreeFiler.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

enum class TSettingKind { skBool, skInteger, skEnum, skText, skCustom };

// What reading gives for a key the node does not hold: the table's default, or the value the owner holds.
enum class TSettingMissing { smDefault, smKeep };

template <class Owner>
struct TStoredSetting {
  using TNumberFromOlder = int32_t (*)(const Owner&, TTreeFilerNode&, const QString& OlderKey);
  using TTextFromOlder = QString (*)(const Owner&, TTreeFilerNode&, const QString& OlderKey);
  using TTextForm = QString (*)(const QString&);

  TSettingKind Kind = TSettingKind::skCustom;
  QString Key;
  // The member: Booleans (0 and 1), integers and enumeration values (their stored number) as numbers.
  int32_t (*GetNumber)(const Owner&) = nullptr;
  void (*SetNumber)(Owner&, int32_t) = nullptr;
  const QString& (*GetText)(const Owner&) = nullptr;
  void (*SetText)(Owner&, const QString&) = nullptr;
  int32_t Default = 0;
  QString TextDefault;
  // A text default known only at run time (the locale's); it replaces TextDefault.
  QString (*TextDefaultOf)() = nullptr;
  // skInteger: a value read is clamped into [Min, Max]. skEnum: the stored values are Min (0) to Max; any other
  // reads as a missing key does.
  int32_t Min = std::numeric_limits<int32_t>::min();
  int32_t Max = std::numeric_limits<int32_t>::max();
  // An older key that reads into the setting: the value of a node without Key, worked out from the node's older
  // key and the owner's settings read before this one.
  QString OlderKey;
  TNumberFromOlder NumberFromOlder = nullptr;
  TTextFromOlder TextFromOlder = nullptr;
  // skText: the text as it is stored and back (an encrypted password); an empty stored text counts as missing.
  TTextForm Stored = nullptr;
  TTextForm Loaded = nullptr;
  // When set, the setting is written only while it holds for the owner (a password kept elsewhere is not).
  bool (*Written)(const Owner&) = nullptr;
  // skCustom: values that are no single key (the panel's window positions), written and read at this place of
  // the table.
  void (*WriteCustom)(const Owner&, TTreeFilerNode&) = nullptr;
  void (*ReadCustom)(Owner&, TTreeFilerNode&) = nullptr;

  TStoredSetting ReadingOlder(QStringView Older, TNumberFromOlder From) const {
    TStoredSetting s = *this;
    s.OlderKey = Older.toString();
    s.NumberFromOlder = From;
    return s;
  }
  TStoredSetting ReadingOlder(QStringView Older, TTextFromOlder From) const {
    TStoredSetting s = *this;
    s.OlderKey = Older.toString();
    s.TextFromOlder = From;
    return s;
  }
  TStoredSetting WrittenWhen(bool (*aWritten)(const Owner&)) const {
    TStoredSetting s = *this;
    s.Written = aWritten;
    return s;
  }
  TStoredSetting StoredAs(TTextForm aStored, TTextForm aLoaded) const {
    TStoredSetting s = *this;
    s.Stored = aStored;
    s.Loaded = aLoaded;
    return s;
  }
};

template <class Owner>
class TSettingsTable {
public:
  using TEntry = TStoredSetting<Owner>;

  TSettingsTable(TSettingMissing aMissing, std::vector<TEntry> aEntries)
      : fMissing(aMissing), fEntries(std::move(aEntries)) {}

  const std::vector<TEntry>& Entries() const { return fEntries; }
  // The keys that Read reads by their names: each setting's, and the older keys it converts; a custom setting's
  // own reading reads what it reads.
  QStringList Keys() const {
    QStringList keys;
    for (const TEntry& e : fEntries) {
      if (e.Kind != TSettingKind::skCustom)
        keys << e.Key;
      if (!e.OlderKey.isEmpty())
        keys << e.OlderKey;
    }
    return keys;
  }

  // One child per setting, in table order.
  void Write(const Owner& owner, TTreeFilerNode& node) const {
    for (const TEntry& e : fEntries)
      WriteEntry(e, owner, node);
  }
  // In table order, so that a setting's older key may look at the settings before it.
  void Read(Owner& owner, TTreeFilerNode& node) const {
    for (const TEntry& e : fEntries)
      ReadEntry(e, owner, node);
  }
  void Reset(Owner& owner) const {
    for (const TEntry& e : fEntries) {
      if (e.Kind == TSettingKind::skText)
        e.SetText(owner, DefaultText(e));
      else if (e.Kind != TSettingKind::skCustom)
        e.SetNumber(owner, e.Default);
    }
  }
  // Copies every setting of source into owner.
  void Assign(Owner& owner, const Owner& source) const {
    for (const TEntry& e : fEntries) {
      if (e.Kind == TSettingKind::skText)
        e.SetText(owner, e.GetText(source));
      else if (e.Kind != TSettingKind::skCustom)
        e.SetNumber(owner, e.GetNumber(source));
    }
  }

  // Table lines; Member is a pointer to the owner's field.
  template <auto Member>
  static TEntry Bool(QStringView Key, bool Default) {
    static_assert(std::is_same_v<decltype(Member), bool Owner::*>);
    return NumberEntry<Member>(TSettingKind::skBool, Key, Default ? 1 : 0);
  }
  template <auto Member>
  static TEntry Integer(QStringView Key, int32_t Default, int32_t Min = std::numeric_limits<int32_t>::min(),
                        int32_t Max = std::numeric_limits<int32_t>::max()) {
    static_assert(std::is_same_v<decltype(Member), int32_t Owner::*>);
    TEntry e = NumberEntry<Member>(TSettingKind::skInteger, Key, Default);
    e.Min = Min;
    e.Max = Max;
    return e;
  }
  // The stored values are 0 to Last.
  template <auto Member, class E>
  static TEntry Enum(QStringView Key, E Default, E Last) {
    static_assert(std::is_enum_v<E> && std::is_same_v<decltype(Member), E Owner::*>);
    TEntry e = NumberEntry<Member>(TSettingKind::skEnum, Key, static_cast<int32_t>(Default));
    e.Min = 0;
    e.Max = static_cast<int32_t>(Last);
    return e;
  }
  template <auto Member>
  static TEntry Text(QStringView Key, const QString& Default) {
    TEntry e = TextEntry<Member>(Key);
    e.TextDefault = Default;
    return e;
  }
  template <auto Member>
  static TEntry Text(QStringView Key, QString (*DefaultOf)()) {
    TEntry e = TextEntry<Member>(Key);
    e.TextDefaultOf = DefaultOf;
    return e;
  }
  static TEntry Custom(QStringView Key, void (*Write)(const Owner&, TTreeFilerNode&),
                       void (*Read)(Owner&, TTreeFilerNode&)) {
    TEntry e;
    e.Kind = TSettingKind::skCustom;
    e.Key = Key.toString();
    e.WriteCustom = Write;
    e.ReadCustom = Read;
    return e;
  }

private:
  template <auto Member>
  static TEntry NumberEntry(TSettingKind Kind, QStringView Key, int32_t Default) {
    TEntry e;
    e.Kind = Kind;
    e.Key = Key.toString();
    e.Default = Default;
    e.GetNumber = [](const Owner& o) { return static_cast<int32_t>(o.*Member); };
    e.SetNumber = [](Owner& o, int32_t v) {
      using T = std::remove_reference_t<decltype(o.*Member)>;
      if constexpr (std::is_same_v<T, bool>)
        o.*Member = v != 0;
      else
        o.*Member = static_cast<T>(v);
    };
    return e;
  }
  template <auto Member>
  static TEntry TextEntry(QStringView Key) {
    static_assert(std::is_same_v<decltype(Member), QString Owner::*>);
    TEntry e;
    e.Kind = TSettingKind::skText;
    e.Key = Key.toString();
    e.GetText = [](const Owner& o) -> const QString& { return o.*Member; };
    e.SetText = [](Owner& o, const QString& v) { o.*Member = v; };
    return e;
  }

  static QString DefaultText(const TEntry& e) { return e.TextDefaultOf ? e.TextDefaultOf() : e.TextDefault; }

  // What the setting reads as when the node does not hold its key.
  int32_t NumberWhenMissing(const TEntry& e, const Owner& owner, TTreeFilerNode& node) const {
    if (e.NumberFromOlder)
      return e.NumberFromOlder(owner, node, e.OlderKey);
    return fMissing == TSettingMissing::smKeep ? e.GetNumber(owner) : e.Default;
  }
  QString TextWhenMissing(const TEntry& e, const Owner& owner, TTreeFilerNode& node) const {
    if (e.TextFromOlder)
      return e.TextFromOlder(owner, node, e.OlderKey);
    return fMissing == TSettingMissing::smKeep ? e.GetText(owner) : DefaultText(e);
  }

  static void WriteEntry(const TEntry& e, const Owner& owner, TTreeFilerNode& node) {
    if (e.Written && !e.Written(owner))
      return;
    switch (e.Kind) {
      case TSettingKind::skBool:
        node.WriteBool(e.Key, e.GetNumber(owner) != 0);
        break;
      case TSettingKind::skInteger:
      case TSettingKind::skEnum:
        node.WriteInteger(e.Key, e.GetNumber(owner));
        break;
      case TSettingKind::skText:
        node.WriteString(e.Key, e.Stored ? e.Stored(e.GetText(owner)) : e.GetText(owner));
        break;
      case TSettingKind::skCustom:
        e.WriteCustom(owner, node);
        break;
    }
  }

  void ReadEntry(const TEntry& e, Owner& owner, TTreeFilerNode& node) const {
    switch (e.Kind) {
      case TSettingKind::skBool:
        e.SetNumber(owner, node.ReadBool(e.Key, NumberWhenMissing(e, owner, node) != 0) ? 1 : 0);
        break;
      case TSettingKind::skInteger:
        e.SetNumber(owner, std::clamp(node.ReadInteger(e.Key, NumberWhenMissing(e, owner, node)), e.Min, e.Max));
        break;
      case TSettingKind::skEnum: {
        const int32_t missing = NumberWhenMissing(e, owner, node);
        const int32_t value = node.ReadInteger(e.Key, missing);
        e.SetNumber(owner, value >= e.Min && value <= e.Max ? value : missing);
        break;
      }
      case TSettingKind::skText:
        if (e.Loaded) {
          const QString stored = node.ReadString(e.Key, QString());
          e.SetText(owner, stored.isEmpty() ? TextWhenMissing(e, owner, node) : e.Loaded(stored));
        } else {
          e.SetText(owner, node.ReadString(e.Key, TextWhenMissing(e, owner, node)));
        }
        break;
      case TSettingKind::skCustom:
        e.ReadCustom(owner, node);
        break;
    }
  }

  TSettingMissing fMissing;
  std::vector<TEntry> fEntries;
};
