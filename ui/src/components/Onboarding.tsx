// The first-run introduction. Its e-mail field is typed into through the plug-in's native text
// field: some hosts keep keystrokes away from an embedded browser, so the page tells the plug-in
// where its field is and takes the text back from the plug-in's events.

import { useEffect, useRef, useState } from 'preact/hooks';
import type { Bridge } from '../bridge';
import { LibraryHelp } from './LibraryHelp';

interface Props {
  bridge: Bridge;
  onDone: () => void;
}

const steps = ['Welcome', 'Your library', 'Stay in touch'] as const;

export function Onboarding({ bridge, onDone }: Props) {
  const [step, setStep] = useState(0);
  const [email, setEmail] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const finish = () => {
    bridge.emit('completeOnboarding', {});
    onDone();
  };
  const finishRef = useRef(finish);
  finishRef.current = finish;

  useEffect(() => {
    const text = (p: any) => (typeof p?.value === 'string' ? p.value : '');
    const offChanged = bridge.on('nativeTextChanged', (p) => setEmail(text(p)));
    const offSubmit = bridge.on('nativeTextSubmit', (p) => {
      setEmail(text(p));
      finishRef.current();
    });
    return () => {
      offChanged();
      offSubmit();
    };
  }, [bridge]);

  const onFocus = () => {
    const r = input.current!.getBoundingClientRect();
    bridge.emit('textInputFocused', {
      x: Math.round(r.left),
      y: Math.round(r.top),
      width: Math.round(r.width),
      height: Math.round(r.height),
      value: input.current!.value,
    });
  };

  return (
    <div class="overlay onboarding" role="dialog" aria-modal="true" aria-labelledby="onboarding-title">
      <div class="sheet">
        <div class="steps" aria-hidden="true">
          {steps.map((s, i) => (
            <span key={s} class={'step-dot' + (i === step ? ' current' : '')} />
          ))}
        </div>
        {step === 0 && (
          <section>
            <h1 id="onboarding-title">Welcome to Lumbra</h1>
            <p>Browse your sound packs, audition every loop in time with your session, and drag the clip you like straight onto your arrangement.</p>
            <ul class="tips">
              <li>Click a loop to hear it; click again or press Esc to stop.</li>
              <li>↑ and ↓ audition the next loop, Enter plays the selected one.</li>
              <li>Previews follow the host tempo: packs come rendered at 120, 133 and 145 BPM.</li>
            </ul>
          </section>
        )}
        {step === 1 && (
          <section>
            <h1 id="onboarding-title">Your library</h1>
            <LibraryHelp />
          </section>
        )}
        {step === 2 && (
          <section>
            <h1 id="onboarding-title">Stay in touch</h1>
            <p>Leave your e-mail to hear about new packs. This is optional.</p>
            <label class="field">
              <span>E-mail</span>
              <input
                ref={input}
                type="email"
                name="email"
                autocomplete="email"
                placeholder="you@example.com"
                value={email}
                onInput={(e) => setEmail((e.target as HTMLInputElement).value)}
                onFocus={onFocus}
                onBlur={() => bridge.emit('textInputBlurred', {})}
              />
            </label>
          </section>
        )}
        <div class="sheet-actions">
          {step === 0 ? (
            <button class="link-button" onClick={finish}>
              Skip
            </button>
          ) : (
            <button class="secondary" onClick={() => setStep(step - 1)}>
              Back
            </button>
          )}
          {step < steps.length - 1 ? (
            <button class="primary" onClick={() => setStep(step + 1)}>
              Next
            </button>
          ) : (
            <button class="primary" onClick={finish}>
              Get started
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
