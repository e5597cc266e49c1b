import { render } from 'preact';
import { App } from './App';
import { connectBridge } from './bridge';
import { Player } from './player';
import './styles.css';

const bridge = connectBridge();
const player = new Player(bridge);
render(<App bridge={bridge} player={player} />, document.getElementById('app')!);
