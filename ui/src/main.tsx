import { render } from 'preact';
import { App } from './App';
import { connectBridge } from './bridge';
import { LibraryStatusFeed } from './libraryStatus';
import { Notices } from './notices';
import { Player } from './player';
import './styles.css';

const bridge = connectBridge();
const player = new Player(bridge);
const notices = new Notices(bridge);
const libraryStatus = new LibraryStatusFeed(bridge);
render(<App bridge={bridge} player={player} notices={notices} libraryStatus={libraryStatus} />, document.getElementById('app')!);
