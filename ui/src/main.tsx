import '@fontsource-variable/inter';
import './styles/index.css';
import { bootstrap } from './app/bootstrap';

bootstrap();
