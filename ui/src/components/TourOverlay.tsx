import { ArrowRight, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { cardPlace, highlightRect, TOUR_CARD_WIDTH, TOUR_CENTERED_WIDTH, tourSteps, type Rect } from '../lib/tour';
import { useNav } from '../providers/NavProvider';
import { AppIcon } from './brand';
import { Button } from './controls';
import { cx } from './cx';

function measure(target: string | null): Rect | null {
  if (!target) return null;
  const el = document.querySelector(`[data-tour="${CSS.escape(target)}"]`);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return highlightRect({ left: r.left, top: r.top, width: r.width, height: r.height });
}

interface TourOverlayProps {
  index: number;
  onGo: (index: number) => void;
  onFinish: () => void;
}

/** One step of the guided tour: the page darkened around what it points at, and its card. */
export default function TourOverlay({ index, onGo, onFinish }: TourOverlayProps) {
  const { navigate } = useNav();
  const total = tourSteps.length;
  const at = Math.min(Math.max(index, 0), total - 1);
  const step = tourSteps[at] ?? tourSteps[0]!;
  const first = at === 0;
  const last = at === total - 1;
  const [rect, setRect] = useState<Rect | null>(null);
  const [height, setHeight] = useState(() => window.innerHeight);
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (step.page) navigate(step.page);
  }, [step, navigate]);

  useLayoutEffect(() => {
    const update = () => {
      setRect(measure(step.target));
      setHeight(window.innerHeight);
    };
    update();
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, [step]);

  const next = () => (last ? onFinish() : onGo(at + 1));
  const back = () => {
    if (!first) onGo(at - 1);
  };

  const keys = useRef({ next, back, onFinish });
  keys.current = { next, back, onFinish };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') keys.current.onFinish();
      else if (e.key === 'ArrowRight' || e.key === 'Enter') keys.current.next();
      else if (e.key === 'ArrowLeft') keys.current.back();
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  useEffect(() => {
    card.current?.querySelector<HTMLButtonElement>('.btn-primary')?.focus();
  }, [at]);

  const place = rect ? cardPlace(rect, height) : null;
  return createPortal(
    <div className={cx('tour', !rect && 'tour-dim')} role="dialog" aria-modal="true" aria-label={`Tutorial: ${step.title}`}>
      {rect && (
        <div
          className="tour-spot"
          style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
          aria-hidden
        />
      )}
      <div
        ref={card}
        className={cx('tour-card', !place && 'centered')}
        style={place ? { left: place.left, top: place.top, width: TOUR_CARD_WIDTH } : { width: TOUR_CENTERED_WIDTH }}
      >
        <div className="tour-head">
          {!place && <AppIcon size={34} />}
          <span className="tour-count">
            {at + 1} de {total}
          </span>
          <button type="button" className="tour-close" aria-label="Pular tutorial" title="Pular tutorial" onClick={onFinish}>
            <X size={15} aria-hidden />
          </button>
        </div>
        <h2 className="tour-title">{step.title}</h2>
        <p className="tour-text">{step.text}</p>
        <div className="tour-foot">
          <div className="tour-dots" aria-hidden>
            {tourSteps.map((s, i) => (
              <span key={s.title} className={cx('tour-dot', i === at && 'current')} />
            ))}
          </div>
          <div className="tour-buttons">
            {first ? (
              <Button variant="ghost" size="sm" onClick={onFinish}>
                Pular
              </Button>
            ) : (
              <Button variant="ghost" size="sm" onClick={back}>
                Voltar
              </Button>
            )}
            <Button variant="primary" size="sm" onClick={next}>
              {first ? 'Mostrar' : last ? 'Começar' : 'Avançar'}
              {!last && <ArrowRight size={14} aria-hidden />}
            </Button>
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}
