/*
 * Keeps a set of enumeration values in one 64-bit word, one bit per ordinal, so union, difference
 * and intersection are each a single bitwise operation and sets compare by value.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// A set over an enumeration of at most 64 values (the value's ordinal is its bit).
template <class E>
class TSet {
public:
  using Bits = uint64_t;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E e : values)
      fBits |= Bit(e);
  }
  // Takes raw bits as they are, with no check against the enumeration, so FromBits(s.ToBits())
  // gives back s.
  static constexpr TSet FromBits(Bits bits) {
    TSet s;
    s.fBits = bits;
    return s;
  }

  constexpr bool Contains(E e) const { return (fBits & Bit(e)) != 0; }
  constexpr void Include(E e) { fBits |= Bit(e); }
  constexpr void Exclude(E e) { fBits &= ~Bit(e); }
  constexpr bool IsEmpty() const { return fBits == 0; }
  constexpr Bits ToBits() const { return fBits; }

  constexpr TSet operator+(TSet o) const { return FromBits(fBits | o.fBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(fBits & ~o.fBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(fBits & o.fBits); }
  constexpr TSet operator+(E e) const { return FromBits(fBits | Bit(e)); }
  constexpr TSet operator-(E e) const { return FromBits(fBits & ~Bit(e)); }
  constexpr bool operator==(const TSet&) const = default;

private:
  // Needs ordinals from 0 to 63, since the shift runs past the 64-bit word for any larger ordinal.
  static constexpr Bits Bit(E e) { return Bits(1) << static_cast<std::underlying_type_t<E>>(e); }
  Bits fBits = 0;
};
