#pragma once

// Applying one tweak: refuse what this PC cannot do, leave alone what is already in place,
// record the current setting as an undo record, make the change, and answer the fresh status.
//
// The undo record is saved to the state file before the PC is touched, so a crash at any
// point leaves either an unchanged PC or a change whose backup is on disk; a backup that
// cannot be saved stops the apply before anything changes. A change that fails takes the
// record back out (the tweak's earlier backup, if any, returns).

#include <functional>
#include <string_view>

#include "common/error.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// The points an apply passes, in order.
enum class ApplyStep {
  backup_taken,  // the current setting is read; nothing is saved or changed yet
  backup_saved,  // the backup is in the state file; the PC is unchanged
  changed,       // the PC has the tweak's setting
};
// Called at each point (nothing more): how a test stops a real apply exactly there.
using ApplyStepHook = std::function<void(ApplyStep)>;

// Applies the tweak of exactly this id under the held Store lock, elevation prompt and powercfg
// runs included. Errors, unchanged from where they arise: "Otimização desconhecida: {id}"; the
// probe's note, else "Esta otimização não está disponível neste PC."; "Não foi possível salvar
// o estado: ..." (nothing changed); the reader's or writer's text of the tweak's kind, e.g.
// "Permissão de administrador negada.". A tweak that already reads applied answers its status
// and keeps any backup as it is.
[[nodiscard]] Result<TweakStatus> apply_one_tweak(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                                  std::string_view id, const ApplyStepHook& at_step = {});

// Whole seconds since 1970 of the machine's clock; 0 before 1970.
[[nodiscard]] std::uint64_t backup_time(platform::Machine& machine);

}  // namespace quorvel
