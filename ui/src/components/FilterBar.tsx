// Category, key and tempo filters; each offers only values present in the list it narrows, and
// one control clears them all.

import { isFilterActive, noFilter, noKey, type ElementFilter, type FilterOptions } from '../library';
import { keyLabel } from '../musicalKeys';

interface Props {
  options: FilterOptions;
  filter: ElementFilter;
  onChange: (f: ElementFilter) => void;
  shown: number;
  total: number;
  /** The list is a first screenful: more hits are on their way. */
  more?: boolean;
}

export function FilterBar({ options, filter, onChange, shown, total, more = false }: Props) {
  const select = (label: string, value: string, choices: Array<[string, string]>, set: (v: string) => void) => (
    <label class="filter">
      <span class="sr-only">{label}</span>
      <select aria-label={label} value={value} onChange={(e) => set((e.target as HTMLSelectElement).value)}>
        <option value="">{label}</option>
        {choices.map(([v, text]) => (
          <option key={v} value={v}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
  return (
    <div class="filters">
      {select(
        'Category',
        filter.category ?? '',
        options.categories.map((c) => [c, c.replace(/_/g, ' ')]),
        (v) => onChange({ ...filter, category: v || null })
      )}
      {select(
        'Key',
        filter.key ?? '',
        options.keys.map((k) => [k, k === noKey ? 'No key' : keyLabel(k)]),
        (v) => onChange({ ...filter, key: v || null })
      )}
      {select(
        'Tempo',
        filter.bpm === null ? '' : String(filter.bpm),
        options.tempos.map((t) => [String(t), `${t} BPM`]),
        (v) => onChange({ ...filter, bpm: v ? Number(v) : null })
      )}
      {isFilterActive(filter) && (
        <button class="link-button clear-filters" onClick={() => onChange(noFilter)}>
          Clear filters
        </button>
      )}
      <span class="count" aria-live="polite">
        {(shown === total ? `${total}` : `${shown} / ${total}`) + (more ? '+' : '')}
      </span>
    </div>
  );
}
