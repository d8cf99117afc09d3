#pragma once
// A sign-in job of the setup sheets: the work runs on the worker pool, and its value, or
// its failure in the sheets' terms, comes back to the GUI thread while the sheet lives.
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "model/Background.h"
#include "setup/SetupRules.h"

namespace nimbra::app {

template <typename T>
struct JobResult {
    std::optional<T> value;
    std::optional<SetupFailure> failure;
};

template <typename Work, typename Then>
void runJob(const std::shared_ptr<Lifeline>& line, Work work, Then then) {
    using T = std::invoke_result_t<Work&>;
    workerPool().start([line, work = std::move(work), then = std::move(then)]() mutable {
        JobResult<T> result;
        try {
            result.value = work();
        } catch (...) {
            result.failure = SetupFailure::from(std::current_exception());
        }
        line->post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
    });
}

}  // namespace nimbra::app
