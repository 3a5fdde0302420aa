#pragma once

// Included at the end of ParameterManifest.h, where both the engine's record and the manifest are complete.
#include "ParameterManifest.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// A field added to EngineParams without its row in the manifest does not compile: every field is filled by
// exactly one row (plugin-tests' Manifest tests check that each starts at its row's default).
namespace yw::params::recordCheck
{
// Stands in for any field's initialiser, so counting the most initialisers the record takes counts its fields.
struct AnyField
{
    template <typename Field, typename = std::enable_if_t<! std::is_same_v<Field, EngineParams>>>
    constexpr operator Field() const noexcept
    {
        return Field {};
    }
};

template <std::size_t>
using AnyFieldAt = AnyField;

template <typename Indices, typename = void>
struct TakesInitialisers : std::false_type
{
};

template <std::size_t... index>
struct TakesInitialisers<std::index_sequence<index...>, std::void_t<decltype (EngineParams { AnyFieldAt<index> {}... })>>
    : std::true_type
{
};

template <std::size_t count = 0>
constexpr std::size_t numRecordFields()
{
    if constexpr (TakesInitialisers<std::make_index_sequence<count + 1>>::value)
        return numRecordFields<count + 1>();
    else
        return count;
}

// The fields the rows fill, the steps counting as one; 0 when two rows fill one field or a step has no row or two.
constexpr std::size_t numFilledFields()
{
    std::size_t fields = 0;
    std::array<int, numSteps> rowsPerStep {};
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& target = manifest[i].engine;
        if (target.step >= 0)
        {
            if (++rowsPerStep[(std::size_t) target.step] > 1)
                return 0;
            continue;
        }
        for (std::size_t j = 0; j < i; ++j)
        {
            const auto& earlier = manifest[j].engine;
            if ((target.number != nullptr && target.number == earlier.number)
                || (target.index != nullptr && target.index == earlier.index)
                || (target.flag != nullptr && target.flag == earlier.flag))
                return 0;
        }
        ++fields;
    }
    for (const auto rows : rowsPerStep)
        if (rows != 1)
            return 0;
    return fields + 1;
}

static_assert (numFilledFields() == numRecordFields(),
               "every field of EngineParams needs one row of the manifest, and every step one step row");
}
