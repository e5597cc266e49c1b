// Inline icons: a few SVG paths instead of an icon font keep the page small and offline.

const icon = (d: string) => (props: { size?: number }) => (
  <svg width={props.size ?? 18} height={props.size ?? 18} viewBox="0 0 24 24" aria-hidden="true">
    <path d={d} fill="currentColor" />
  </svg>
);

export const PlayIcon = icon('M8 5v14l11-7z');
export const StopIcon = icon('M7 7h10v10H7z');
export const GridIcon = icon('M4 4h7v7H4zm9 0h7v7h-7zM4 13h7v7H4zm9 0h7v7h-7z');
export const ListIcon = icon('M4 5h16v3H4zm0 5.5h16v3H4zM4 16h16v3H4z');
export const InfoIcon = icon(
  'M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm1 15h-2v-6h2zm0-8h-2V7h2z'
);
export const LibraryIcon = icon('M4 4h4v16H4zm6 0h4v16h-4zm5.2 1.1 3.9-1 4 15.5-3.9 1z');
export const RescanIcon = icon('M12 4a8 8 0 0 1 7.4 5H17v2h6V5h-2v2.6A10 10 0 0 0 2 12h2a8 8 0 0 1 8-8zm8 8a8 8 0 0 1-15.4 3H7v-2H1v6h2v-2.6A10 10 0 0 0 22 12z');
export const BackIcon = icon('M15.4 5.4 14 4l-8 8 8 8 1.4-1.4L8.8 12z');
export const SearchIcon = icon(
  'M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10z'
);
export const CloseIcon = icon('M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12l5.6 5.6-1.4 1.4-5.6-5.6L6.4 19 5 17.6l5.6-5.6L5 6.4z');
export const FolderIcon = icon('M3 5h7l2 2h9v12H3z');
export const VolumeIcon = icon('M4 9h4l5-4v14l-5-4H4zm12.5 3a4.5 4.5 0 0 0-2.5-4v8a4.5 4.5 0 0 0 2.5-4z');
export const WarningIcon = icon('M12 2 1 21h22zm1 15h-2v-2h2zm0-4h-2V9h2z');
export const StarIcon = icon('M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8z');
export const StarOutlineIcon = icon(
  'M12 2.5l2.9 6.1 6.6.8-4.9 4.6 1.3 6.6L12 17.3l-5.9 3.3 1.3-6.6-4.9-4.6 6.6-.8zm0 4.7-1.6 3.4-3.7.4 2.7 2.6-.7 3.7 3.3-1.8 3.3 1.8-.7-3.7 2.7-2.6-3.7-.4z'
);
