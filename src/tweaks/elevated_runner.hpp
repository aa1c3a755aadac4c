#pragma once

// The only way the program asks for administrator rights. A batch runs in this process when it
// already has them; otherwise a second instance of the same executable runs it behind the
// Windows elevation prompt and answers through a result file in the temporary folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/machine.hpp"
#include "tweaks/elevated_batch.hpp"

namespace quorvel {

// Runs the batch (taken over by the call) and answers its success text or error text. Blocks
// without time-out until the batch has ended, the user's time at the prompt included; takes no
// lock of its own. One batch costs one prompt. Errors of its own:
// "Permissão de administrador negada." (prompt declined), "Não foi possível pedir permissão de
// administrador: " + the system's message and code as "0x" and eight hexadecimal digits,
// "O Windows não iniciou a tarefa de administrador." and
// "A tarefa de administrador falhou (código N)." (the instance refused its input, crashed or
// left no usable result).
[[nodiscard]] Result<std::string> run_elevated(platform::Machine& machine, std::vector<Op> batch);

// What the runner makes of the elevated instance's exit code and result-file text (empty when
// there is no usable file): "ok" with exit code 0 gives the rest as success, "erro" gives the
// rest as the error, anything else "A tarefa de administrador falhou (código N).".
[[nodiscard]] Result<std::string> elevated_outcome(std::uint32_t exit_code, std::string_view result_text);

// HRESULT_FROM_WIN32: a code above 0 becomes 0x8007xxxx with its low 16 bits; 0 and codes that
// already are HRESULTs (negative) stay.
[[nodiscard]] std::uint32_t hresult_from_win32(std::uint32_t code);

}  // namespace quorvel
