import { useEffect, useId, useState } from 'react';
import { Button } from '../../components/controls';
import { Modal } from '../../components/Modal';
import { api } from '../../lib/api';
import { afterPaint } from '../../lib/firstPaint';
import { formatBytes } from '../../lib/format';
import type { FreezeCandidate } from '../../lib/types';

interface Props {
  selected: readonly string[];
  onClose: () => void;
  onSave: (names: string[]) => void;
}

/**
 * The apps to freeze during a game, from what runs now and the stored list. Saving hands over only
 * names it lists, so it waits for the list: a list that could not be read (or not yet) would
 * otherwise wipe the stored one.
 */
export function FreezeListPicker({ selected, onClose, onSave }: Props) {
  const titleId = useId();
  const [candidates, setCandidates] = useState<FreezeCandidate[] | null>(null);
  const [readable, setReadable] = useState(false);
  const [checked, setChecked] = useState<ReadonlySet<string>>(() => new Set(selected.map((n) => n.toLowerCase())));

  useEffect(() => {
    let live = true;
    const cancel = afterPaint(() =>
      api.listFreezeCandidates().then(
        (list) => {
          if (!live) return;
          setCandidates(list);
          setReadable(true);
        },
        () => {
          if (live) setCandidates([]);
        },
      ),
    );
    return () => {
      live = false;
      cancel();
    };
  }, []);

  const toggle = (name: string) =>
    setChecked((current) => {
      const next = new Set(current);
      const key = name.toLowerCase();
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  const save = () => onSave((candidates ?? []).filter((c) => checked.has(c.name.toLowerCase())).map((c) => c.name));

  return (
    <Modal onClose={onClose} className="freeze-picker" labelledBy={titleId}>
      <h2 className="modal-title" id={titleId}>
        Apps para congelar durante o jogo
      </h2>
      <p className="modal-message">
        Eles ficam pausados enquanto você joga e voltam sozinhos quando o jogo fecha. Launchers, anti-cheats, Discord e
        programas do Windows nunca são congelados.
      </p>
      <div className="freeze-list">
        {candidates === null ? (
          <p className="muted">Carregando apps abertos…</p>
        ) : (
          candidates.map((c) => (
            <label key={c.name} className="freeze-row">
              <input type="checkbox" checked={checked.has(c.name.toLowerCase())} onChange={() => toggle(c.name)} />
              <span className="freeze-badge" aria-hidden>
                {Array.from(c.name)[0] ?? ''}
              </span>
              <span className="freeze-name">{c.name}</span>
              <span className="freeze-memory">{c.running ? formatBytes(c.memory) : 'fechado agora'}</span>
            </label>
          ))
        )}
      </div>
      <div className="modal-actions">
        <Button variant="ghost" onClick={onClose}>
          Cancelar
        </Button>
        <Button variant="primary" disabled={!readable} onClick={save}>
          Salvar ({checked.size})
        </Button>
      </div>
    </Modal>
  );
}
