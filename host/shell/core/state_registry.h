#pragma once

#include <any>
#include <map>
#include <memory>
#include <typeindex>

namespace qm::shell {

/// Managed state: at most one value per type, alive as long as the application.
class StateRegistry {
 public:
  /// Adds `value`; false (and nothing changes) when a value of that type is already managed.
  template <class T>
  bool manage(T value) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  /// The managed value of type T, or nullptr.
  template <class T>
  T* try_get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace qm::shell
