import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cx } from './cx';

interface ModalProps {
  onClose: () => void;
  className?: string;
  children: ReactNode;
  /** The id of the element that names the dialog. */
  labelledBy?: string;
  /** The dialog's name, when no element on it says it. */
  label?: string;
}

/** An overlay at the end of the body, above everything; Escape and the backdrop close it. */
export function Modal({ onClose, className, children, labelledBy, label }: ModalProps) {
  const close = useRef(onClose);
  close.current = onClose;
  // A press inside the dialog released over the backdrop (selecting text, dragging out of an
  // input) makes the browser click the backdrop; that is not a click on it.
  const pressedInside = useRef(false);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return createPortal(
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        pressedInside.current = e.target !== e.currentTarget;
      }}
      onClick={() => {
        if (!pressedInside.current) close.current();
        pressedInside.current = false;
      }}
    >
      <div
        className={cx('modal', className)}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
