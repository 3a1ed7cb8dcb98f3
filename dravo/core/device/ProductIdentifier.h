/*
 * Declares the abstract base for product recognition: a subclass supplies identify and clone,
 * while the base holds the priority and copyFrom carries it over.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Status.h"

namespace dravo::core {

class Device;

// Recognises the maker's products and writes product attributes. Identifiers run in
// ascending priority.
class ProductIdentifier {
public:
    static constexpr std::uint8_t DEFAULT_PRIORITY = 100;

    ProductIdentifier() = default;
    virtual ~ProductIdentifier();

    virtual Status identify(Device& device) = 0;
    virtual std::unique_ptr<ProductIdentifier> clone() const = 0;
    virtual void copyFrom(const ProductIdentifier& other);

    std::uint8_t getPriority() const { return priority; }
    void setPriority(std::uint8_t value) { priority = value; }

protected:
    // Copying is protected so that code holding only a base reference cannot slice a subclass; it
    // has to go through clone.
    ProductIdentifier(const ProductIdentifier&) = default;
    ProductIdentifier& operator=(const ProductIdentifier&) = default;

    std::uint8_t priority = DEFAULT_PRIORITY;
};

}  // namespace dravo::core
