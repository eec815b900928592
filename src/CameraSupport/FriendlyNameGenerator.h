#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <span>

namespace orlentis {

// Random readable names ("Zany Teal Polar bear") for new cameras and groups that have none.
// Stateless; any thread may call it.
namespace FriendlyNameGenerator {

// An adjective, a colour and an animal joined by blanks, each drawn uniformly over its table's
// places (a word listed twice is twice as likely). Repeats are possible.
QString randomName();

std::span<const QStringView> adjectives();
std::span<const QStringView> colours();
std::span<const QStringView> animals();

// A place in [0, count) from 64-bit values of `next`, without modulo bias: a value from the
// incomplete last block of 2^64 is thrown away and drawn again.
std::size_t uniformIndex(std::size_t count, const std::function<std::uint64_t()>& next);

} // namespace FriendlyNameGenerator

} // namespace orlentis
