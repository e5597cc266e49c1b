// The first-run introduction: what the plug-in does and where it finds the library. It asks
// for nothing: the plug-in keeps no data about the producer.

import { useState } from 'preact/hooks';
import type { Bridge } from '../bridge';
import { LibraryHelp } from './LibraryHelp';

interface Props {
  bridge: Bridge;
  onDone: () => void;
}

const steps = ['Welcome', 'Your library'] as const;

export function Onboarding({ bridge, onDone }: Props) {
  const [step, setStep] = useState(0);
  const finish = () => {
    bridge.emit('completeOnboarding', {});
    onDone();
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
              <li>↑ and ↓ audition the next loop, Enter plays the selected one, F stars it.</li>
              <li>Previews follow the host tempo (in the Standalone, the one you pick): packs come rendered at 120, 133 and 145 BPM.</li>
            </ul>
          </section>
        )}
        {step === 1 && (
          <section>
            <h1 id="onboarding-title">Your library</h1>
            <LibraryHelp />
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
